#include "tools/dvhost/timeline/movie_picture_ahead.h"

#include "tools/dvhost/timeline/movie_stream.h"
#include "tools/dvhost/timeline/timeline_sources.h"
#include "tools/dvhost/timeline/yuv_to_bgra.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace {

// One frame of the timeline: 1001/30000 s.
constexpr double kFrameSeconds = 1001.0 / 30000.0;

// Lanczos: against bicubic it keeps 0.2 to 0.4 dB more of luma PSNR through DV on the bench's
// movies (PAL's vertical 576 to 480 most) for 1 % more processor time. The picture is scaled
// to its place in 4:4:4 first and only then converted to 8-bit BGRA, so every output pixel
// has chroma of its own: what the round trip through the host's frame and back to DV's 4:1:1
// can least afford to lose, for colours that clip there lose luma too (4:2:2 with the chroma
// shared by two pixels costs 0.4 to 1.5 dB). Scaling straight to BGRA with chroma
// interpolated per pixel keeps the same and costs twice the time; the scaler's more accurate
// rounding changes no movie's PSNR by more than 0.02 dB and costs an eighth more.
constexpr int kScaleFlags = SWS_LANCZOS;

int ColourMatrix(const AVFrame* f) {
    switch (f->colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_ITU601;  // also what an untagged picture is taken for
    }
}

bool FullRange(const AVFrame* f) {
    switch (f->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return f->color_range == AVCOL_RANGE_JPEG;
    }
}

// The full-range ("J") formats are deprecated in the scaler, which warns of them for every
// context: they are the plain formats, the range being set apart.
AVPixelFormat PlainFormat(int format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return AVPixelFormat(format);
    }
}

// A worker's scaler, remade only when the decoded pictures change shape or colours.
class Converter {
public:
    ~Converter() { Free(); }

    // `picture` into the host's frame `bgrx` (bottom row first) at the place `fit` gives;
    // what lies outside it is left as it is. False when no scaler fits the picture.
    bool Draw(const AVFrame* picture, const PictureFit& fit, uint8_t* bgrx) {
        const bool sideways = fit.turn == 90 || fit.turn == 270;
        const int scaledWidth = sideways ? fit.height : fit.width;
        const int scaledHeight = sideways ? fit.width : fit.height;
        if (!Prepare(picture, scaledWidth, scaledHeight)) return false;
        sws_scale(scaler_, picture->data, picture->linesize, 0, picture->height, full_->data, full_->linesize);
        const int left = (kPictureWidth - fit.width) / 2;
        const int top = (kPictureHeight - fit.height) / 2;
        uint8_t* topRow = bgrx + size_t(kPictureHeight - 1 - top) * kHostRowBytes + size_t(left) * 4;
        if (fit.turn == 0) {
            // Bottom-up: the picture's top row near the buffer's end, each next row before it.
            for (int y = 0; y < scaledHeight; ++y) ConvertRow(y, scaledWidth, topRow - ptrdiff_t(y) * kHostRowBytes);
            return true;
        }
        turned_.resize(size_t(scaledWidth) * size_t(scaledHeight));
        auto* turned = reinterpret_cast<uint8_t*>(turned_.data());
        for (int y = 0; y < scaledHeight; ++y) ConvertRow(y, scaledWidth, turned + size_t(y) * scaledWidth * 4);
        Turn(fit, scaledWidth, scaledHeight, topRow);
        return true;
    }

private:
    bool Prepare(const AVFrame* f, int outWidth, int outHeight) {
        const Key key{f->width, f->height, f->format, outWidth, outHeight, ColourMatrix(f), FullRange(f)};
        if (scaler_ && colours_ && key == key_) return true;
        Free();
        // 4:4:4 at the picture's range: the scale changes no colour, the conversion all.
        const AVPixelFormat middle = AV_PIX_FMT_YUV444P;
        scaler_ = sws_getContext(f->width, f->height, PlainFormat(f->format), outWidth, outHeight, middle,
                                 kScaleFlags, nullptr, nullptr, nullptr);
        full_ = av_frame_alloc();
        if (!scaler_ || !full_) return false;
        full_->width = outWidth;
        full_->height = outHeight;
        full_->format = middle;
        if (av_frame_get_buffer(full_, 0) < 0) return false;
        key_ = key;
        const int* from = sws_getCoefficients(key.matrix);
        const int range = key.fullRange ? 1 : 0;
        sws_setColorspaceDetails(scaler_, from, range, from, range, 0, 1 << 16, 1 << 16);
        // To full-range RGB.
        colours_ = std::make_unique<YuvToBgra>(from, key.fullRange);
        return true;
    }

    // Row y of the scaled picture into `bgra`.
    void ConvertRow(int y, int width, uint8_t* bgra) const {
        const auto row = [&](int plane) { return full_->data[plane] + ptrdiff_t(y) * full_->linesize[plane]; };
        colours_->ConvertRow(row(0), row(1), row(2), width, bgra);
    }

    void Free() {
        sws_freeContext(scaler_);
        av_frame_free(&full_);
        scaler_ = nullptr;
        colours_.reset();
    }

    // The scaled picture, turned clockwise by fit.turn, into the host's bottom-up rows.
    void Turn(const PictureFit& fit, int scaledWidth, int scaledHeight, uint8_t* topRow) const {
        const uint32_t* from = turned_.data();
        for (int y = 0; y < fit.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(topRow - ptrdiff_t(y) * kHostRowBytes);
            for (int x = 0; x < fit.width; ++x) {
                int sx, sy;
                if (fit.turn == 90) {
                    sx = y;
                    sy = scaledHeight - 1 - x;
                } else if (fit.turn == 270) {
                    sx = scaledWidth - 1 - y;
                    sy = x;
                } else {
                    sx = scaledWidth - 1 - x;
                    sy = scaledHeight - 1 - y;
                }
                std::memcpy(row + x, from + size_t(sy) * size_t(scaledWidth) + size_t(sx), 4);
            }
        }
    }

    struct Key {
        int width = 0, height = 0, format = -1, outWidth = 0, outHeight = 0, matrix = 0;
        bool fullRange = false;
        bool operator==(const Key& o) const {
            return width == o.width && height == o.height && format == o.format && outWidth == o.outWidth &&
                   outHeight == o.outHeight && matrix == o.matrix && fullRange == o.fullRange;
        }
    };
    SwsContext* scaler_ = nullptr;        // the decoded picture to its place's size, 4:4:4
    std::unique_ptr<YuvToBgra> colours_;  // that to BGRA
    AVFrame* full_ = nullptr;
    Key key_;
    std::vector<uint32_t> turned_;
};

}  // namespace

MoviePictureAhead::MoviePictureAhead(std::unique_ptr<MovieStream> stream, const PictureFit& fit, int64_t first,
                                     int64_t last, int workers, int lent)
    : stream_(std::move(stream)), fit_(fit), first_(first), last_(last), lent_(lent > 0 ? lent : 0), keepFrom_(first) {
    if (workers < 1) workers = 1;
    // Every worker busy, the frame the request copies out and one picked ahead, and those lent.
    slots_.resize(size_t(workers) + 2 + size_t(lent_));
    picked_ = first;
    picker_ = std::thread(&MoviePictureAhead::Pick, this);
    for (int i = 0; i < workers; ++i) workers_.emplace_back(&MoviePictureAhead::Convert, this);
}

MoviePictureAhead::~MoviePictureAhead() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    pickerWake_.notify_all();
    workerWake_.notify_all();
    picker_.join();
    for (std::thread& worker : workers_) worker.join();
    for (Slot& slot : slots_) av_frame_free(&slot.picture);
}

bool MoviePictureAhead::DecodeAhead(AVFrame* into, double* seconds, std::string* error) {
    const int rc = stream_->Receive();
    if (rc < 0) {
        *error = "cannot decode the picture: " + AvErrorText(rc);
        return false;
    }
    if (rc == 0) return false;
    *seconds = stream_->FrameSeconds();
    av_frame_unref(into);
    av_frame_move_ref(into, stream_->frame);
    return true;
}

int MoviePictureAhead::TakeFreeSlot(std::unique_lock<std::mutex>& guard) {
    for (;;) {
        if (stop_) return -1;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].state == State::Free) return int(i);
        }
        pickerWake_.wait(guard);
    }
}

// The picture shown at a timeline frame is the movie's last one that began by then (its first
// before it begins, its last after it ends). Frames go in order, so one picture decoded ahead
// of the one shown is all the picker keeps.
void MoviePictureAhead::Pick() {
    AVFrame* shown = av_frame_alloc();
    AVFrame* ahead = av_frame_alloc();
    bool shownValid = false, aheadValid = false, decoderDone = false;
    double aheadTime = 0;
    int current = -1;
    std::string error;
    bool failed = !shown || !ahead;
    if (failed) error = "out of memory decoding the picture";
    for (int64_t f = first_; !failed; ++f) {
        const double at = double(f) * kFrameSeconds + 1e-6;
        bool changed = false;
        if (!shownValid) {
            aheadValid = DecodeAhead(ahead, &aheadTime, &error);
            if (!aheadValid) {
                if (error.empty()) error = "the movie holds no picture";
                failed = true;
                break;
            }
        }
        for (;;) {
            if (!aheadValid && !decoderDone) {
                aheadValid = DecodeAhead(ahead, &aheadTime, &error);
                if (!error.empty()) break;
                decoderDone = !aheadValid;
            }
            if (!aheadValid || (shownValid && aheadTime > at)) break;
            std::swap(shown, ahead);
            shownValid = true;
            aheadValid = false;
            changed = true;
        }
        if (!error.empty()) {
            failed = true;
            break;
        }
        AVFrame* picture = nullptr;
        if (changed) {
            picture = av_frame_clone(shown);
            if (!picture) {
                error = "out of memory decoding the picture";
                failed = true;
                break;
            }
        }
        const bool final = f >= last_ || (!aheadValid && decoderDone);
        std::unique_lock<std::mutex> guard(lock_);
        if (changed) {
            const int slot = TakeFreeSlot(guard);
            if (slot < 0) {
                av_frame_free(&picture);
                break;
            }
            Slot& s = slots_[size_t(slot)];
            s.state = State::Pending;
            s.sequence = sequence_++;
            s.firstFrame = f;
            s.lastFrame = f;
            s.picture = picture;
            current = slot;
            workerWake_.notify_one();
        } else {
            slots_[size_t(current)].lastFrame = f;
        }
        if (final) {
            slots_[size_t(current)].lastFrame = INT64_MAX;
            picked_ = INT64_MAX;
            pickDone_ = true;
        } else {
            picked_ = f + 1;
        }
        drawerWake_.notify_one();
        if (final) break;
    }
    if (failed) {
        std::lock_guard<std::mutex> guard(lock_);
        failedAt_ = picked_;
        error_ = error;
        pickDone_ = true;
        drawerWake_.notify_one();
    }
    av_frame_free(&shown);
    av_frame_free(&ahead);
}

void MoviePictureAhead::Convert() {
    Converter converter;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        Slot* next = nullptr;
        for (Slot& slot : slots_) {
            if (slot.state == State::Pending && (!next || slot.sequence < next->sequence)) next = &slot;
        }
        if (stop_) break;
        if (!next) {
            workerWake_.wait(guard);
            continue;
        }
        next->state = State::Converting;
        AVFrame* picture = next->picture;
        next->picture = nullptr;
        guard.unlock();
        // The bars around the picture are black once and for all: the picture's place is the
        // same in every frame.
        if (next->bgrx.empty()) next->bgrx.assign(size_t(kHostRowBytes) * kPictureHeight, 0);
        converter.Draw(picture, fit_, next->bgrx.data());
        av_frame_free(&picture);
        guard.lock();
        const bool unwanted = next->lastFrame < keepFrom_;
        next->state = unwanted ? State::Free : State::Ready;
        if (unwanted) pickerWake_.notify_one();
        drawerWake_.notify_one();
    }
}

MoviePictureAhead::Result MoviePictureAhead::Draw(int64_t frame, uint8_t* bgrx, std::string* error) {
    const Slot* slot = nullptr;
    const Result result = ReadySlot(frame, 2, &slot, error);
    if (result == Result::Drawn) std::memcpy(bgrx, slot->bgrx.data(), slot->bgrx.size());
    return result;
}

MoviePictureAhead::Result MoviePictureAhead::Lend(int64_t frame, int held, const uint8_t** bgrx,
                                                  std::string* error) {
    if (held < 1 || held > lent_) {
        *error = "cannot hold " + std::to_string(held) + " pictures lent";
        return Result::Failed;
    }
    const Slot* slot = nullptr;
    const Result result = ReadySlot(frame, held, &slot, error);
    if (result == Result::Drawn) *bgrx = slot->bgrx.data();
    return result;
}

// A slot's frame is written only while it is Converting, and a Ready slot goes Free only here
// or in the worker that finds it unwanted: the caller reads it outside the lock.
MoviePictureAhead::Result MoviePictureAhead::ReadySlot(int64_t frame, int held, const Slot** slot,
                                                       std::string* error) {
    std::unique_lock<std::mutex> guard(lock_);
    if (frame < keepFrom_) return Result::Gone;
    drawerWake_.wait(guard, [&] { return picked_ > frame || pickDone_; });
    Slot* found = nullptr;
    if (frame < picked_) {
        for (Slot& slot : slots_) {
            if (slot.state != State::Free && slot.firstFrame <= frame && frame <= slot.lastFrame) found = &slot;
        }
    }
    if (!found) {
        if (failedAt_ >= 0 && frame >= failedAt_) {
            *error = error_;
            return Result::Failed;
        }
        return Result::Gone;
    }
    if (frame - (held - 1) > keepFrom_) keepFrom_ = frame - (held - 1);
    bool freed = false;
    for (Slot& slot : slots_) {
        if (slot.state == State::Ready && slot.lastFrame < keepFrom_) {
            slot.state = State::Free;
            freed = true;
        }
    }
    if (freed) pickerWake_.notify_one();
    drawerWake_.wait(guard, [&] { return found->state == State::Ready; });
    *slot = found;
    return Result::Drawn;
}
