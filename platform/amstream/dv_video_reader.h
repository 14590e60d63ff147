// The pictures of a DV AVI file, frame by frame: demuxed by libavformat, decoded by
// libavcodec's DV decoder, converted by libswscale (ITU-R BT.601, studio-range luma and chroma
// to full-range RGB) into the surface's rows, blue, green, red.
//
// Frame-exact: frame k is the packet with time stamp k (the AVI reader stamps video packets
// with their frame number). The next frame is read without seeking and the last one is kept
// decoded, so a run of consecutive requests reads and decodes each frame once.
// Not thread-safe: the video stream serialises its calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/amstream/av_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace dvamstream {

// Where a decoded picture goes: rows of `pitch` bytes, 3 (blue, green, red) or 4 (blue, green,
// red, alpha) bytes a pixel.
struct PictureTarget {
    BYTE* pixels;
    LONG pitch;
    int width;
    int height;
    int bytesPerPixel;
};

class DvVideoReader {
public:
    // How a reader shares its work between threads: decoding and conversion split each frame
    // between threads of their own (for a reader whose frames are drawn one at a time), or
    // one thread for all (for one of several readers that draw frames side by side).
    enum class Threads { Sliced, Single };

    // VFW_E_UNSUPPORTED_STREAM when the file has no DV video stream. `sameFile`, a reader
    // already open on the file, gives the picture's shape, which is otherwise taken from the
    // file's first frame, decoded at open.
    static HRESULT Open(const std::string& path, std::unique_ptr<DvVideoReader>* reader,
                        Threads threads = Threads::Sliced, const DvVideoReader* sameFile = nullptr);
    // A reader without a demuxer of its own, for packets another reads (DrawPacket): the
    // decoder and shape of `sameFile`'s stream, on one thread.
    static HRESULT OpenDecoder(const DvVideoReader& sameFile, std::unique_ptr<DvVideoReader>* reader);

    const std::string& Path() const { return path_; }
    ~DvVideoReader();

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Seconds per frame as a fraction: the DV frames' own system (the stream's scale and rate
    // only where no frame could be decoded).
    AVRational FramePeriod() const { return period_; }
    // The frames the file's index lists; 0 when it does not say.
    int64_t FrameCount() const { return frameCount_; }

    // S_OK with frame k drawn into `target`, MS_S_ENDOFSTREAM when the file has no frame k,
    // E_FAIL when it can't be read or decoded.
    HRESULT DrawFrame(int64_t k, const PictureTarget& target);
    // The frame `packet` holds, drawn into `target`: S_OK, or E_FAIL when it can't be decoded.
    HRESULT DrawPacket(const AVPacket* packet, const PictureTarget& target);

    // Frames read from the file and decoded since opening (for tests of the sequential path).
    int64_t PacketsRead() const { return packetsRead_; }
    int64_t FramesDecoded() const { return framesDecoded_; }

private:
    DvVideoReader() = default;
    HRESULT OpenCodec(const AVCodecParameters* parameters);
    HRESULT DecodeFrame(int64_t k);
    HRESULT DecodePacket(const AVPacket* packet);
    HRESULT Convert(const PictureTarget& target);
    HRESULT Seek(int64_t k);
    void TakeShapeFromFirstFrame();

    std::string path_;
    int threads_ = 1;  // for decoding and for conversion each
    AvFormatPtr format_;
    AvCodecContextPtr decoder_;
    AvPacketPtr packet_;
    AvFramePtr frame_;
    AvFramePtr target_;  // the caller's rows, lent to the scaler for one conversion
    // The stream's codec as opened, for decoders of its packets on other threads: the
    // demuxer's own may change as it reads.
    struct ParametersFreer {
        void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
    };
    std::unique_ptr<AVCodecParameters, ParametersFreer> parameters_;
    SwsContext* scaler_ = nullptr;
    // What scaler_ was set up for: its colour tables are built once, not for every frame.
    struct ScalerShape {
        int width = 0, height = 0, format = -1, outWidth = 0, outHeight = 0, outFormat = -1;
        bool operator==(const ScalerShape& o) const {
            return width == o.width && height == o.height && format == o.format && outWidth == o.outWidth &&
                   outHeight == o.outHeight && outFormat == o.outFormat;
        }
    };
    ScalerShape scalerShape_;
    int stream_ = -1;
    int width_ = 0, height_ = 0;
    AVRational period_{1001, 30000};
    int64_t frameCount_ = 0;
    int64_t decoded_ = -1;     // the frame frame_ holds
    int64_t nextPacket_ = -1;  // the frame the demuxer reads next, -1 when unknown
    int64_t packetsRead_ = 0;
    int64_t framesDecoded_ = 0;
};

}  // namespace dvamstream
