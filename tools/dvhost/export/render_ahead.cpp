#include "tools/dvhost/export/render_ahead.h"

static_assert(RenderAhead::kFrames <= kMostLentPictures, "the ring holds more pictures than a source lends");

RenderAhead::RenderAhead(PictureSource* picture, SoundSource* sound, int64_t first, int64_t end,
                         int32_t (*sampleFrames)(int64_t frame))
    : picture_(picture),
      sound_(sound),
      first_(first),
      end_(end),
      sampleFrames_(sampleFrames),
      next_(first),
      renderedUpTo_(first) {
    if (first >= end) {
        renderDone_ = true;
        return;
    }
    thread_ = std::thread(&RenderAhead::RenderLoop, this);
}

RenderAhead::~RenderAhead() { Stop(); }

void RenderAhead::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    rendererWake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

int RenderAhead::FreeLocked() const {
    int free = 0;
    for (State state : states_) free += state == State::Free ? 1 : 0;
    return free;
}

void RenderAhead::RenderLoop() {
    for (int64_t frame = first_; frame < end_; ++frame) {
        const int at = int((frame - first_) % kFrames);
        Frame& out = frames_[at];
        {
            std::unique_lock<std::mutex> guard(lock_);
            rendererWaiting_ = true;
            rendererWake_.wait(guard, [&] { return stop_ || states_[at] == State::Free; });
            rendererWaiting_ = false;
            if (stop_) break;
            states_[at] = State::Rendering;
        }
        // The ring's frames are sized once, by the renderer, so the first frames cost the
        // allocation and none after.
        const int32_t samples = sampleFrames_(frame);
        out.sound.resize(size_t(samples) * 2);
        out.index = frame;
        // Every frame of the ring may hold a lent picture, the taker's included: a frame's
        // picture is let go as the frame is rendered again, kFrames frames later.
        out.pixels = picture_->Lend(frame, kFrames);
        out.pictured = out.pixels != nullptr;
        if (!out.pictured) {
            out.picture.resize(size_t(kHostRowBytes) * kPictureHeight);
            out.pictured = picture_->Render(frame, out.picture.data());
            out.pixels = out.picture.data();
        }
        out.ok = out.pictured && sound_->Render(frame, out.sound.data(), samples);
        out.ended = false;
        out.error.clear();
        if (!out.ok) {
            out.ended = out.pictured ? sound_->Ended() : picture_->Ended();
            out.error = out.pictured ? sound_->Error() : picture_->Error();
        }
        bool wakeTaker;
        {
            std::lock_guard<std::mutex> guard(lock_);
            states_[at] = State::Ready;
            renderedUpTo_ = frame + 1;
            if (!out.ok) renderDone_ = true;
            wakeTaker = takerWaiting_;
        }
        if (wakeTaker) takerWake_.notify_one();
        if (!out.ok) return;
    }
    bool wakeTaker;
    {
        std::lock_guard<std::mutex> guard(lock_);
        renderDone_ = true;
        wakeTaker = takerWaiting_;
    }
    if (wakeTaker) takerWake_.notify_one();
}

const RenderAhead::Frame* RenderAhead::Take(int64_t frame) {
    std::unique_lock<std::mutex> guard(lock_);
    if (stop_ || frame != next_ || frame < first_ || frame >= end_) return nullptr;
    if (held_ >= 0) {
        states_[held_] = State::Free;
        held_ = -1;
    }
    // Half the ring free before the renderer is woken: it then renders frames back to back.
    if (rendererWaiting_ && FreeLocked() >= kFrames / 2) rendererWake_.notify_one();

    takerWaiting_ = true;
    takerWake_.wait(guard, [&] { return renderedUpTo_ > frame || renderDone_; });
    takerWaiting_ = false;
    if (renderedUpTo_ <= frame) return nullptr;  // rendering ended before this frame
    const int at = int((frame - first_) % kFrames);
    states_[at] = State::Held;
    held_ = at;
    next_ = frame + 1;
    const Frame* taken = &frames_[at];
    // A renderer waiting for the frame just given back has half the ring free at the next Take
    // at the latest; wake it now when that is already so.
    if (rendererWaiting_ && FreeLocked() >= kFrames / 2) rendererWake_.notify_one();
    return taken;
}
