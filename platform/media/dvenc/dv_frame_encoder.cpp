#include "platform/media/dvenc/dv_frame_encoder.h"

#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "common/dv_facts.h"
#include "platform/media/dvenc/dv_result.h"
#include "platform/media/dvenc/dv_thread_plan.h"

namespace dvmedia {
namespace {

constexpr int kWidth = dv::kNtsc.width;
constexpr int kHeight = dv::kNtsc.height;
constexpr size_t kFrameBytes = dv::kNtsc.bytesPerFrame;

// Luma passes 1:1, so the filter only shapes the 4:1 horizontal chroma reduction. Measured
// on testsrc2, SMPTE bars and mandelbrot through DV and back, the area (box) average gives
// the best PSNR: 28.1 / 34.2 / 25.9 dB against 27.4 / 33.0 / 25.9 for bicubic (ffmpeg's
// default) and 26.4 / 33.9 / 24.8 for point sampling.
constexpr int kScalerFlags = SWS_AREA | SWS_ACCURATE_RND;

// DirectShow's RGB24 is B,G,R in memory and RGB32 B,G,R,X; FFmpeg names formats by memory order.
AVPixelFormat SourceFormat(RgbLayout layout) {
    return layout == RgbLayout::Rgb24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGR0;
}

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

DvFrameEncoder::~DvFrameEncoder() = default;

int DvFrameEncoder::Create(std::unique_ptr<DvFrameEncoder>* out, int threads, std::string* error) {
    if (!out) {
        if (error) *error = "DvFrameEncoder::Create needs somewhere to put the encoder";
        return kDvInvalidArgument;
    }
    out->reset();
    std::unique_ptr<DvFrameEncoder> encoder(new DvFrameEncoder());
    if (int ret = encoder->Open(threads); ret < 0) {
        if (error) *error = encoder->lastError_;
        return ret;
    }
    *out = std::move(encoder);
    return kDvOk;
}

int DvFrameEncoder::Open(int threads) {
    if (threads <= 0) threads = DvThreadPlan::ForWorkers(1, std::thread::hardware_concurrency()).sliceThreads;
    int ret;
    if ((ret = OpenCodec(threads)) < 0) return ret;
    if ((ret = AllocateFrame()) < 0) return ret;
    packet_.reset(av_packet_alloc());
    if (!packet_) return Fail(kDvNoMemory, "cannot allocate a packet");
    return PrepareScaler(RgbLayout::Rgb24);
}

int DvFrameEncoder::OpenCodec(int threads) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    if (!codec) return Fail(AVERROR_ENCODER_NOT_FOUND, "libavcodec has no DV video encoder");
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_) return Fail(kDvNoMemory, "cannot allocate the DV codec context");

    AVCodecContext* c = codec_.get();
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = AV_PIX_FMT_YUV411P;  // 525/60 DV is 4:1:1
    c->time_base = AVRational{dv::kNtsc.frameRateDen, dv::kNtsc.frameRateNum};
    c->framerate = AVRational{dv::kNtsc.frameRateNum, dv::kNtsc.frameRateDen};
    // 720 x 480 at 8:9 pixels is 4:3; the encoder writes the 4:3 flag for this ratio.
    c->sample_aspect_ratio = AVRational{8, 9};
    c->field_order = AV_FIELD_BB;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    // Encode must return its frame at once, so slices only: frame threads would hold frames back.
    c->thread_type = FF_THREAD_SLICE;
    c->thread_count = threads;

    if (int ret = avcodec_open2(c, codec, nullptr); ret < 0) {
        return Fail(ret, "cannot open the DV video encoder: " + AvErrorText(ret));
    }
    return kDvOk;
}

int DvFrameEncoder::AllocateFrame() {
    frame_.reset(av_frame_alloc());
    if (!frame_) return Fail(kDvNoMemory, "cannot allocate a picture");
    frame_->format = AV_PIX_FMT_YUV411P;
    frame_->width = kWidth;
    frame_->height = kHeight;
    if (int ret = av_frame_get_buffer(frame_.get(), 0); ret < 0) {
        return Fail(ret, "cannot allocate a 4:1:1 picture: " + AvErrorText(ret));
    }
    return kDvOk;
}

int DvFrameEncoder::PrepareScaler(RgbLayout layout) {
    if (scaler_ && scalerLayout_ == layout) return kDvOk;
    scaler_.reset(sws_getContext(kWidth, kHeight, SourceFormat(layout), kWidth, kHeight,
                                 AV_PIX_FMT_YUV411P, kScalerFlags, nullptr, nullptr, nullptr));
    if (!scaler_) return Fail(kDvNoMemory, "cannot create the RGB to 4:1:1 converter");
    // RGB pictures use every code value; DV carries BT.601 studio range (Y' 16..235).
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    constexpr int kFullRange = 1, kStudioRange = 0;
    constexpr int kBrightness = 0, kContrast = 1 << 16, kSaturation = 1 << 16;  // 16.16: neutral
    if (sws_setColorspaceDetails(scaler_.get(), bt601, kFullRange, bt601, kStudioRange,
                                 kBrightness, kContrast, kSaturation) < 0) {
        scaler_.reset();
        return Fail(AVERROR(ENOTSUP), "the converter refuses BT.601 studio range output");
    }
    scalerLayout_ = layout;
    return kDvOk;
}

int DvFrameEncoder::Encode(const RgbPicture& in, uint8_t* out, size_t outSize) {
    return Encode(in, out, outSize, [] {});
}

int DvFrameEncoder::Encode(const RgbPicture& in, uint8_t* out, size_t outSize,
                           const std::function<void()>& pictureRead) {
    std::string why;
    int ret = kDvOk;
    if (CheckDvSourcePicture(in, &why) < 0) {
        ret = Fail(kDvInvalidArgument, why);
    } else if (!out) {
        ret = Fail(kDvInvalidArgument, "output buffer is a null pointer");
    } else if (outSize < kFrameBytes) {
        ret = Fail(kDvInvalidArgument, "output buffer of " + std::to_string(outSize) +
                                           " bytes cannot hold a DV frame of 120000 bytes");
    } else {
        ret = ConvertIntoFrame(in);
    }
    // The codec compresses its own 4:1:1 copy: the caller's picture is done with.
    if (pictureRead) pictureRead();
    if (ret < 0) return ret;
    if ((ret = CompressFrame(out)) < 0) return ret;
    lastError_.clear();
    return static_cast<int>(kFrameBytes);
}

int DvFrameEncoder::ConvertIntoFrame(const RgbPicture& in) {
    int ret;
    if ((ret = PrepareScaler(in.layout)) < 0) return ret;
    // The codec may still hold a reference to the previous picture; never write under it.
    if ((ret = av_frame_make_writable(frame_.get())) < 0) {
        return Fail(ret, "cannot get a writable picture: " + AvErrorText(ret));
    }
    // A bottom-up DIB is read from its last row upwards: a negative stride, no copy.
    const uint8_t* firstRow = in.bottomUp ? in.data + static_cast<ptrdiff_t>(in.height - 1) * in.stride
                                          : in.data;
    const uint8_t* const source[4] = {firstRow, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {in.bottomUp ? -in.stride : in.stride, 0, 0, 0};
    int rows = sws_scale(scaler_.get(), source, sourceStride, 0, in.height, frame_->data,
                         frame_->linesize);
    if (rows != kHeight) return Fail(AVERROR_EXTERNAL, "the RGB to 4:1:1 conversion failed");
    return kDvOk;
}

int DvFrameEncoder::CompressFrame(uint8_t* out) {
    AVFrame* frame = frame_.get();
    frame->pts = framesEncoded_;
    frame->interlaced_frame = 1;
    frame->top_field_first = 0;  // 525/60 DV is bottom field first
    frame->sample_aspect_ratio = codec_->sample_aspect_ratio;

    int ret = avcodec_send_frame(codec_.get(), frame);
    if (ret < 0) return Fail(ret, "the DV encoder refused the picture: " + AvErrorText(ret));
    ret = avcodec_receive_packet(codec_.get(), packet_.get());
    if (ret < 0) return Fail(ret, "the DV encoder gave no frame: " + AvErrorText(ret));
    const bool wholeFrame = packet_->size == static_cast<int>(kFrameBytes);
    if (wholeFrame) std::memcpy(out, packet_->data, kFrameBytes);
    const int size = packet_->size;
    av_packet_unref(packet_.get());
    if (!wholeFrame) {
        return Fail(AVERROR_BUG, "the DV encoder made " + std::to_string(size) +
                                     " bytes instead of 120000");
    }
    ++framesEncoded_;
    return kDvOk;
}

int DvFrameEncoder::Fail(int code, const std::string& what) {
    lastError_ = what;
    return code;
}

}  // namespace dvmedia
