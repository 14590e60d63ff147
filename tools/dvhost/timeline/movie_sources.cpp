#include "tools/dvhost/timeline/movie_sources.h"

#include "tools/dvhost/timeline/movie_module.h"
#include "tools/dvhost/timeline/movie_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// DV's 720 x 480 frame fills a 4:3 screen.
constexpr double kFrameAspect = 4.0 / 3.0;
// One frame of the timeline: 1001/30000 s.
constexpr double kFrameSeconds = 1001.0 / 30000.0;

// Clockwise degrees the picture is to be turned by to be shown, as its display matrix says,
// to the nearest quarter turn.
int TurnOf(const AVStream* s) {
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    const double counterclockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterclockwise)) return 0;
    const int quarter = int(std::lround(-counterclockwise / 90.0));
    return ((quarter % 4) + 4) % 4 * 90;
}

// Conversion workers: a 1080p picture takes one 2 to 4 ms to scale and convert (alone, and
// beside the decoder and the encoder), so four keep ahead of both; each holds a host frame
// and a decoded picture. A third of the processors the process may run on, the rest left to
// the decoder's threads and the encoder.
int ConvertWorkers() { return std::clamp(av_cpu_count() / 3, 1, 4); }

}  // namespace

MoviePicture::MoviePicture() = default;
MoviePicture::~MoviePicture() = default;

std::string MoviePicture::Describe() const { return "pictures of " + path_; }

bool MoviePicture::Open(const std::string& path, std::string* error) {
    path_ = path;
    stream_ = std::make_unique<MovieStream>();
    if (!stream_->Open(path, AVMEDIA_TYPE_VIDEO, false, error)) return false;
    const AVStream* s = stream_->Stream();
    const AVCodecContext* c = stream_->codec;
    if (c->width <= 0 || c->height <= 0) {
        *error = path + ": the picture has no size";
        return false;
    }
    // The timeline runs from the movie's start to the picture's end, which lies later than its
    // length when the picture starts after the movie does.
    double end = 0;
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0) {
        const double begins =
            s->start_time != AV_NOPTS_VALUE ? s->start_time * av_q2d(s->time_base) : stream_->startSeconds;
        end = begins - stream_->startSeconds + s->duration * av_q2d(s->time_base);
    } else if (stream_->format->duration != AV_NOPTS_VALUE && stream_->format->duration > 0) {
        end = double(stream_->format->duration) / AV_TIME_BASE;
    }
    // The timeline frames that begin while a picture of the movie is shown.
    frames_ = int64_t(std::ceil(end / kFrameSeconds - 1e-6));
    if (frames_ <= 0) {
        *error = path + ": the picture's length is not known or is 0";
        return false;
    }

    fit_.turn = TurnOf(s);
    AVRational sar = av_guess_sample_aspect_ratio(stream_->format, const_cast<AVStream*>(s), nullptr);
    const double pixelAspect = (sar.num > 0 && sar.den > 0) ? av_q2d(sar) : 1.0;
    const bool sideways = fit_.turn == 90 || fit_.turn == 270;
    const double shownWidth = sideways ? c->height : c->width * pixelAspect;
    const double shownHeight = sideways ? c->width * pixelAspect : c->height;
    const double aspect = shownWidth / shownHeight;
    if (aspect >= kFrameAspect) {
        fit_.width = kPictureWidth;
        fit_.height = std::max(2, int(std::lround(kPictureHeight * kFrameAspect / aspect / 2)) * 2);
    } else {
        fit_.height = kPictureHeight;
        fit_.width = std::max(2, int(std::lround(kPictureWidth * aspect / kFrameAspect / 2)) * 2);
    }
    return true;
}

// The movie is read from its start again for a frame before those the pictures ahead hold.
bool MoviePicture::StartAt(int64_t frame) {
    ahead_.reset();
    if (!stream_) {
        stream_ = std::make_unique<MovieStream>();
        std::string error;
        if (!stream_->Open(path_, AVMEDIA_TYPE_VIDEO, false, &error)) {
            stream_.reset();
            error_ = error;
            return false;
        }
    }
    ahead_ = std::make_unique<MoviePictureAhead>(std::move(stream_), fit_, frame, frames_ - 1, ConvertWorkers(),
                                                 kMostLentPictures);
    return true;
}

bool MoviePicture::Render(int64_t frame, uint8_t* bgrx) {
    if (frame < 0) {
        error_ = "no frame " + std::to_string(frame) + " in " + path_;
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ahead_ && !StartAt(frame)) return false;
        std::string error;
        switch (ahead_->Draw(frame, bgrx, &error)) {
        case MoviePictureAhead::Result::Drawn: return true;
        case MoviePictureAhead::Result::Failed:
            error_ = error.empty() ? path_ + " holds no picture" : error + " (" + path_ + ")";
            return false;
        case MoviePictureAhead::Result::Gone: ahead_.reset(); break;
        }
    }
    error_ = "cannot draw frame " + std::to_string(frame) + " of " + path_;
    return false;
}

// Only from the pictures ahead as they run: a frame they no longer hold, or one they fail on,
// is Render's to start over or to name.
const uint8_t* MoviePicture::Lend(int64_t frame, int held) {
    if (frame < 0 || (!ahead_ && !StartAt(frame))) return nullptr;
    const uint8_t* bgrx = nullptr;
    std::string error;
    return ahead_->Lend(frame, held, &bgrx, &error) == MoviePictureAhead::Result::Drawn ? bgrx : nullptr;
}

MovieSound::MovieSound() = default;
MovieSound::~MovieSound() { swr_free(&resampler_); }

std::string MovieSound::Describe() const {
    return (stream_ && stream_->index >= 0 ? "sound of " : "silence (no sound in) ") + path_;
}

bool MovieSound::Open(const std::string& path, std::string* error) {
    path_ = path;
    stream_ = std::make_unique<MovieStream>();
    if (!stream_->Open(path, AVMEDIA_TYPE_AUDIO, true, error)) return false;
    if (stream_->index < 0) return true;
    const AVCodecContext* c = stream_->codec;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in = {};
    if (c->ch_layout.nb_channels > 0 && c->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_copy(&in, &c->ch_layout);
    } else {
        av_channel_layout_default(&in, c->ch_layout.nb_channels > 0 ? c->ch_layout.nb_channels : 2);
    }
    const int rc = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kTimelineSampleRate,
                                       &in, c->sample_fmt, c->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || swr_init(resampler_) < 0) {
        *error = "cannot resample the sound of " + path + " to " + std::to_string(kTimelineSampleRate) +
                 " Hz stereo";
        return false;
    }
    return true;
}

// Decodes one more frame of sound into `pending_`; false at the end or on an error.
bool MovieSound::DecodeMore() {
    const int rc = stream_->Receive();
    if (rc == 0) decoderDone_ = true;
    if (rc < 0) {
        error_ = "cannot decode the sound of " + path_ + ": " + AvErrorText(rc);
        return false;
    }
    if (rc == 0) return false;
    AVFrame* f = stream_->frame;
    if (!placed_) {
        // The first sound may begin after the movie's start: silence up to it.
        placed_ = true;
        const double t = stream_->FrameSeconds();
        const int64_t lead = t > 0 ? int64_t(std::llround(t * kTimelineSampleRate)) : 0;
        pending_.assign(size_t(lead) * 2, 0);
        pendingStart_ = 0;
    }
    const int room = swr_get_out_samples(resampler_, f->nb_samples);
    const size_t had = pending_.size();
    pending_.resize(had + size_t(std::max(room, 0)) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data() + had);
    const int made = swr_convert(resampler_, &out, room,
                                 const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    pending_.resize(had + size_t(std::max(made, 0)) * 2);
    av_frame_unref(f);
    return true;
}

bool MovieSound::Render(int64_t frame, int16_t* stereo, int32_t sampleFrames) {
    std::memset(stereo, 0, size_t(sampleFrames) * 4);
    if (stream_->index < 0) return true;
    const int64_t first = dv::AudioSamplesBefore(frame, kTimelineSampleRate);
    const int64_t end = first + sampleFrames;
    while (pendingStart_ + int64_t(pending_.size() / 2) < end && !decoderDone_) {
        if (!DecodeMore()) {
            if (!error_.empty()) return false;
            break;
        }
    }
    // Hand out what overlaps [first, end); drop what lies before it.
    const int64_t pendingEnd = pendingStart_ + int64_t(pending_.size() / 2);
    const int64_t from = std::max(first, pendingStart_);
    const int64_t to = std::min(end, pendingEnd);
    if (to > from) {
        std::memcpy(stereo + (from - first) * 2, pending_.data() + (from - pendingStart_) * 2,
                    size_t(to - from) * 4);
    }
    const int64_t drop = std::min<int64_t>(std::max<int64_t>(end - pendingStart_, 0), pendingEnd - pendingStart_);
    pending_.erase(pending_.begin(), pending_.begin() + drop * 2);
    pendingStart_ += drop;
    return true;
}

namespace {

// FFmpeg's messages, each distinct line once: a decoder or scaler that warns about every frame
// would otherwise bury the export's own output. Any thread of FFmpeg's may log.
std::mutex g_logLock;
std::set<std::string> g_logged;

void LogOnce(void* context, int level, const char* format, va_list args) {
    if (level > av_log_get_level()) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
    std::lock_guard<std::mutex> guard(g_logLock);
    if (!g_logged.insert(line).second) return;
    std::fputs(line, stderr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool DvhostOpenMovie(const char* path, bool quiet,
                                                                       PictureSource** picture,
                                                                       SoundSource** sound,
                                                                       std::string* error) {
    av_log_set_level(quiet ? AV_LOG_ERROR : AV_LOG_WARNING);
    av_log_set_callback(&LogOnce);
    auto p = std::make_unique<MoviePicture>();
    if (!p->Open(path, error)) return false;
    auto s = std::make_unique<MovieSound>();
    if (!s->Open(path, error)) return false;
    *picture = p.release();
    *sound = s.release();
    return true;
}
