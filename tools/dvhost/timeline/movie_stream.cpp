#include "tools/dvhost/timeline/movie_stream.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstdint>

namespace {

// Pixels of a picture for each frame thread of the decoder, each thread holding pictures of
// its own: a 1080p movie decodes as fast on 7 threads as on 16 and in 50 MB less, and an SD
// one (3 threads) keeps ahead of the conversion and the encoder, which it did not on 2. Up to
// half the processors the process may use, the rest left to the conversion and the encoder;
// at least 2 where there are 4 or more.
constexpr int kPixelsPerDecoderThread = 100000;

int PictureDecoderThreads(int width, int height) {
    const int processors = av_cpu_count();
    const int wanted = int(int64_t(std::max(width, 1)) * std::max(height, 1) / kPixelsPerDecoderThread);
    const int fewest = processors >= 4 ? 2 : 1;
    return std::clamp(wanted, fewest, std::max(fewest, processors / 2));
}

}  // namespace

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

MovieStream::~MovieStream() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
}

bool MovieStream::Open(const std::string& path, AVMediaType type, bool optional, std::string* error) {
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
        *error = "no decoder for the " + std::string(type == AVMEDIA_TYPE_VIDEO ? "picture" : "sound") + " of " +
                 path;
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
    codec->thread_count = type == AVMEDIA_TYPE_VIDEO ? PictureDecoderThreads(codec->width, codec->height) : 0;
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    rc = avcodec_open2(codec, decoder, nullptr);
    if (rc < 0) {
        *error = "cannot decode " + path + ": " + AvErrorText(rc);
        return false;
    }
    if (format->start_time != AV_NOPTS_VALUE) startSeconds = double(format->start_time) / AV_TIME_BASE;
    return true;
}

int MovieStream::Receive() {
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

double MovieStream::FrameSeconds() const {
    const int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return -1;
    return pts * av_q2d(Stream()->time_base) - startSeconds;
}
