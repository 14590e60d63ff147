// DvFrameEncoder: turns one uncompressed RGB picture into one NTSC DV frame ("dvsd",
// 720 x 480, 4:1:1, 120,000 bytes), the job of the platform's DV video encoder filter.
//
// Colour is converted to BT.601 studio range Y'CbCr 4:1:1 (rgb_to_yuv411.h) and compressed
// with libavcodec's DV encoder, whose DIF headers mark the frame as 525/60, interlaced,
// bottom field first, 4:3.
//
// Threads: an encoder is used by one thread at a time; it may use `threads` slice threads
// of its own inside Encode. Run several frames at once with one encoder per thread
// (DvEncodePipeline does that).
//
//   std::unique_ptr<dvmedia::DvFrameEncoder> encoder;
//   std::string why;
//   if (dvmedia::DvFrameEncoder::Create(&encoder, 0, &why) < 0) { report(why); return; }
//   uint8_t dv[120000];
//   if (encoder->Encode(picture, dv, sizeof dv) < 0) report(encoder->LastError());
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/dvenc/ffmpeg_handles.h"
#include "platform/media/dvenc/rgb_picture.h"

namespace dvmedia {

class DvFrameEncoder {
public:
    // Opens the DV encoder with `threads` slice threads (<= 0: one per hardware thread, the
    // fastest for one frame at a time). Returns 0 and the encoder in *out, or a negative code
    // with the reason in *error (when given) and *out left empty.
    static int Create(std::unique_ptr<DvFrameEncoder>* out, int threads,
                      std::string* error = nullptr);

    // Encodes `in` into `out`, which must hold at least 120,000 bytes. Returns the number of
    // bytes written (always 120,000), or a negative code with the reason in LastError();
    // a refused picture leaves `out` untouched.
    int Encode(const RgbPicture& in, uint8_t* out, size_t outSize);
    // The same, calling `pictureRead` (once, whatever the outcome) as soon as `in` has been
    // read, before the frame is compressed: the picture's owner may then refill it.
    int Encode(const RgbPicture& in, uint8_t* out, size_t outSize,
               const std::function<void()>& pictureRead);

    // The reason for the last failure, or "" when nothing has failed. Valid until the next call.
    const char* LastError() const { return lastError_.c_str(); }

    DvFrameEncoder(const DvFrameEncoder&) = delete;
    DvFrameEncoder& operator=(const DvFrameEncoder&) = delete;
    ~DvFrameEncoder();

private:
    DvFrameEncoder() = default;

    int Open(int threads);
    int OpenCodec(int threads);
    int AllocateFrame();
    int ConvertIntoFrame(const RgbPicture& in);
    int CompressFrame(uint8_t* out);
    int Fail(int code, const std::string& what);

    CodecContextPtr codec_;
    FramePtr frame_;    // the 4:1:1 picture handed to the codec; reused for every frame
    PacketPtr packet_;
    int64_t framesEncoded_ = 0;
    std::string lastError_;
};

}  // namespace dvmedia
