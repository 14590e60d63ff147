// One demuxer on a DV AVI file (libavformat's AVI reader: type-1 'iavs', type-2, OpenDML).
// Each media stream opens its own, so that the video stream, read on the caller's thread, and
// the audio stream, read on its streaming thread, never share a read position or a lock.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace dvamstream {

struct AvFormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct AvPacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct AvFrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AvCodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using AvFormatPtr = std::unique_ptr<AVFormatContext, AvFormatCloser>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketFreer>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFreer>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextFreer>;

// Opens `path` (UTF-8) as an AVI file and reads its stream information.
// VFW_E_NOT_FOUND for a missing file, VFW_E_INVALID_FILE_FORMAT for one that is not AVI.
HRESULT OpenAviDemuxer(const std::string& path, AvFormatPtr* out);

// The index of the first stream of `type` whose codec is `codec`, or -1.
int FindStream(const AVFormatContext* context, AVMediaType type, AVCodecID codec);

// Whether a demuxer that reads frame `next` next (-1: not known) gets to frame k by reading on
// rather than seeking: for a frame a little ahead, a packet is cheaper to read past than a seek
// in a long file's index is to make.
bool ReadsOnTo(int64_t next, int64_t k);

// Places the demuxer at frame k of `stream` (every DV frame is a key frame), or at the start
// for a frame before the first indexed one or a file without an index.
HRESULT SeekToFrame(AVFormatContext* format, int stream, int64_t k);

// OpenAviDemuxer for the file's DV video stream alone (`*stream`), the others discarded;
// VFW_E_UNSUPPORTED_STREAM when it has none.
HRESULT OpenDvVideoDemuxer(const std::string& path, AvFormatPtr* out, int* stream);

}  // namespace dvamstream
