#include "tools/dvhost/timeline/movie_sources.h"

#include "tools/dvhost/timeline/movie_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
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

// The full-range ("J") formats are deprecated in the scaler, which says so for every frame:
// they are the plain formats with the full range said apart.
AVPixelFormat PlainFormat(AVPixelFormat format, bool* fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// One demuxer and decoder over one stream of the movie, with the frame being worked on.
struct MovieStream {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    int index = -1;
    double startSeconds = 0;  // the movie's own start time, which the timeline's frame 0 is
    bool draining = false;    // the packets are all read; the decoder gives what it holds

    ~MovieStream() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // False with `error` set when the file cannot be read or has no stream of `type`; with
    // `optional`, a missing stream is no error (index stays -1).
    bool Open(const std::string& path, AVMediaType type, bool optional, std::string* error) {
        int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        if (rc < 0) {
            *error = "cannot open " + path + ": " + AvErrorText(rc);
            return false;
        }
        rc = avformat_find_stream_info(format, nullptr);
        if (rc < 0) {
            *error = "cannot read " + path + ": " + AvErrorText(rc);
            return false;
        }
        const AVCodec* decoder = nullptr;
        index = av_find_best_stream(format, type, -1, -1, &decoder, 0);
        if (index < 0) {
            if (optional) return true;
            *error = path + " holds no " + (type == AVMEDIA_TYPE_VIDEO ? "picture" : "sound") + " stream";
            return false;
        }
        if (!decoder) {
            *error = "no decoder for the " + std::string(type == AVMEDIA_TYPE_VIDEO ? "picture" : "sound") +
                     " of " + path;
            return false;
        }
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (int(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
        }
        codec = avcodec_alloc_context3(decoder);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!codec || !packet || !frame) {
            *error = "out of memory opening " + path;
            return false;
        }
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar);
        codec->thread_count = 0;
        rc = avcodec_open2(codec, decoder, nullptr);
        if (rc < 0) {
            *error = "cannot decode " + path + ": " + AvErrorText(rc);
            return false;
        }
        if (format->start_time != AV_NOPTS_VALUE) startSeconds = double(format->start_time) / AV_TIME_BASE;
        return true;
    }

    AVStream* Stream() const { return format->streams[index]; }

    // The next decoded frame into `frame`: 1, 0 at the end of the stream, or a negative error.
    // `*finished` turns true at the end.
    int Next(bool* finished) {
        const int rc = Receive();
        if (rc == 0) *finished = true;
        return rc;
    }

    int Receive() {
        for (;;) {
            int rc = avcodec_receive_frame(codec, frame);
            if (rc == 0) return 1;
            if (rc == AVERROR_EOF) return 0;
            if (rc != AVERROR(EAGAIN)) return rc;
            if (draining) return 0;
            rc = av_read_frame(format, packet);
            if (rc == AVERROR_EOF) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (rc < 0) return rc;
            if (packet->stream_index == index) {
                rc = avcodec_send_packet(codec, packet);
                // A damaged packet is skipped, as players do.
                if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet);
                    return rc;
                }
            }
            av_packet_unref(packet);
        }
    }

    // Seconds from the movie's start of the frame in `frame`; -1 when it carries no time.
    double FrameSeconds() const {
        const int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return -1;
        return pts * av_q2d(Stream()->time_base) - startSeconds;
    }
};

MoviePicture::MoviePicture() : shown_(av_frame_alloc()), ahead_(av_frame_alloc()) {}
MoviePicture::~MoviePicture() {
    av_frame_free(&shown_);
    av_frame_free(&ahead_);
}

std::string MoviePicture::Describe() const { return "pictures of " + path_; }

bool MoviePicture::Open(const std::string& path, std::string* error) {
    path_ = path;
    stream_ = std::make_unique<MovieStream>();
    if (!stream_->Open(path, AVMEDIA_TYPE_VIDEO, false, error)) return false;
    const AVStream* s = stream_->Stream();
    const AVCodecContext* c = stream_->codec;
    if (!shown_ || !ahead_) {
        *error = "out of memory opening " + path;
        return false;
    }
    if (c->width <= 0 || c->height <= 0) {
        *error = path + ": the picture has no size";
        return false;
    }
    double seconds = 0;
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0) {
        seconds = s->duration * av_q2d(s->time_base);
    } else if (stream_->format->duration != AV_NOPTS_VALUE && stream_->format->duration > 0) {
        seconds = double(stream_->format->duration) / AV_TIME_BASE;
    }
    // The timeline frames that begin while a picture of the movie is shown.
    frames_ = int64_t(std::ceil(seconds / kFrameSeconds - 1e-6));
    if (frames_ <= 0) {
        *error = path + ": the picture's length is not known or is 0";
        return false;
    }

    AVRational sar = av_guess_sample_aspect_ratio(stream_->format, const_cast<AVStream*>(s), nullptr);
    const double pixelAspect = (sar.num > 0 && sar.den > 0) ? av_q2d(sar) : 1.0;
    const double aspect = c->width * pixelAspect / c->height;
    if (aspect >= kFrameAspect) {
        width_ = kPictureWidth;
        height_ = std::max(2, int(std::lround(kPictureHeight * kFrameAspect / aspect / 2)) * 2);
    } else {
        height_ = kPictureHeight;
        width_ = std::max(2, int(std::lround(kPictureWidth * aspect / kFrameAspect / 2)) * 2);
    }
    return true;
}

// The next picture into `ahead_`; false at the end or on an error (`error_` set).
bool MoviePicture::DecodeAhead() {
    const int rc = stream_->Next(&decoderDone_);
    if (rc < 0) {
        error_ = "cannot decode the picture of " + path_ + ": " + AvErrorText(rc);
        return false;
    }
    if (rc == 0) return false;
    aheadTime_ = stream_->FrameSeconds();
    av_frame_unref(ahead_);
    av_frame_move_ref(ahead_, stream_->frame);
    return true;
}

void MoviePicture::Draw(const AVFrame* f, uint8_t* bgrx) {
    bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = PlainFormat(AVPixelFormat(f->format), &fullRange);
    SwsContext* had = stream_->scaler;
    stream_->scaler = sws_getCachedContext(stream_->scaler, f->width, f->height, format, width_, height_,
                                           AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    std::memset(bgrx, 0, size_t(kHostRowBytes) * kPictureHeight);
    if (!stream_->scaler) return;
    if (stream_->scaler != had || fullRange != scalerFullRange_) {
        scalerFullRange_ = fullRange;
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(stream_->scaler, coefficients, fullRange ? 1 : 0, coefficients, 1, 0,
                                 1 << 16, 1 << 16);
    }
    // The host's frame is bottom-up: start at the picture's top row, near the buffer's end,
    // and step backwards.
    const int left = (kPictureWidth - width_) / 2;
    const int top = (kPictureHeight - height_) / 2;
    uint8_t* topRow = bgrx + size_t(kPictureHeight - 1 - top) * kHostRowBytes + size_t(left) * 4;
    uint8_t* planes[4] = {topRow, nullptr, nullptr, nullptr};
    int strides[4] = {-kHostRowBytes, 0, 0, 0};
    sws_scale(stream_->scaler, f->data, f->linesize, 0, f->height, planes, strides);
}

// The picture shown at a timeline frame is the movie's last one that began by then (its first
// before it begins, its last after it ends). Frames come in order, so one decoded ahead is all
// that is kept.
bool MoviePicture::Render(int64_t frame, uint8_t* bgrx) {
    const double at = frame * kFrameSeconds + 1e-6;
    if (!shownValid_) {
        if (!DecodeAhead()) {
            if (error_.empty()) error_ = path_ + " holds no picture";
            return false;
        }
        aheadValid_ = true;
    }
    for (;;) {
        if (!aheadValid_ && !decoderDone_) {
            aheadValid_ = DecodeAhead();
            if (!error_.empty()) return false;
        }
        if (!aheadValid_ || (shownValid_ && aheadTime_ > at)) break;
        av_frame_unref(shown_);
        av_frame_move_ref(shown_, ahead_);
        shownValid_ = true;
        aheadValid_ = false;
    }
    Draw(shown_, bgrx);
    return true;
}

MovieSound::MovieSound() = default;
MovieSound::~MovieSound() = default;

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
    const int rc = swr_alloc_set_opts2(&stream_->resampler, &stereo, AV_SAMPLE_FMT_S16, kTimelineSampleRate,
                                       &in, c->sample_fmt, c->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || swr_init(stream_->resampler) < 0) {
        *error = "cannot resample the sound of " + path + " to " + std::to_string(kTimelineSampleRate) +
                 " Hz stereo";
        return false;
    }
    return true;
}

// Decodes one more frame of sound into `pending_`; false at the end or on an error.
bool MovieSound::DecodeMore() {
    const int rc = stream_->Next(&decoderDone_);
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
    const int room = swr_get_out_samples(stream_->resampler, f->nb_samples);
    const size_t had = pending_.size();
    pending_.resize(had + size_t(std::max(room, 0)) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data() + had);
    const int made = swr_convert(stream_->resampler, &out, room,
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
