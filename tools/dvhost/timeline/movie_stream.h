// One demuxer and decoder over one stream of a movie (--from), read front to back. The picture
// and the sound each have one, so neither holds packets for the other.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

std::string AvErrorText(int code);

struct MovieStream {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int index = -1;
    double startSeconds = 0;  // the movie's own start time, which the timeline's frame 0 is
    bool draining = false;    // the packets are all read; the decoder gives what it holds

    MovieStream() = default;
    ~MovieStream();
    MovieStream(const MovieStream&) = delete;
    MovieStream& operator=(const MovieStream&) = delete;

    // False with `error` set when the file cannot be read or has no stream of `type`; with
    // `optional`, a missing stream is no error (index stays -1). The decoder runs frame and
    // slice threads both: for a picture, as many as its size needs; for sound, as many as
    // FFmpeg offers for its codec.
    bool Open(const std::string& path, AVMediaType type, bool optional, std::string* error);

    AVStream* Stream() const { return format->streams[index]; }

    // The next decoded frame into `frame`: 1, 0 at the end of the stream, or a negative error.
    int Receive();

    // Seconds from the movie's start of the frame in `frame`; -1 when it carries no time.
    double FrameSeconds() const;
};
