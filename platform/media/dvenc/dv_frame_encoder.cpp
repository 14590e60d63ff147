#include "platform/media/dvenc/dv_frame_encoder.h"

#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "common/dv_facts.h"
#include "platform/media/dvenc/dv_result.h"
#include "platform/media/dvenc/dv_thread_plan.h"
#include "platform/media/dvenc/rgb_to_yuv411.h"

namespace dvmedia {
namespace {

constexpr int kWidth = dv::kNtsc.width;
constexpr int kHeight = dv::kNtsc.height;
constexpr size_t kFrameBytes = dv::kNtsc.bytesPerFrame;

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
    return kDvOk;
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
    // The codec may still hold a reference to the previous picture; never write under it.
    if (int ret = av_frame_make_writable(frame_.get()); ret < 0) {
        return Fail(ret, "cannot get a writable picture: " + AvErrorText(ret));
    }
    // A bottom-up DIB is read from its last row upwards.
    const uint8_t* firstRow = in.bottomUp ? in.data + static_cast<ptrdiff_t>(in.height - 1) * in.stride
                                          : in.data;
    const ptrdiff_t step = in.bottomUp ? -static_cast<ptrdiff_t>(in.stride) : in.stride;
    AVFrame* f = frame_.get();
    for (int row = 0; row < kHeight; ++row) {
        ConvertRgbRowToYuv411(firstRow + row * step, BytesPerPixel(in.layout), kWidth,
                              f->data[0] + static_cast<ptrdiff_t>(row) * f->linesize[0],
                              f->data[1] + static_cast<ptrdiff_t>(row) * f->linesize[1],
                              f->data[2] + static_cast<ptrdiff_t>(row) * f->linesize[2]);
    }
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
