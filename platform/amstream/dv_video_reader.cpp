#include "platform/amstream/dv_video_reader.h"

#include <mmstream.h>
#include <dshow.h>

#include <algorithm>
#include <utility>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

namespace dvamstream {
namespace {

// Decoding and conversion each share a frame out between threads of their own: half the
// processors the process may run on, the other half left to the caller and what it does with
// the pictures.
int WorkThreads() { return std::clamp(av_cpu_count() / 2, 1, 8); }

void KeepBuffer(void*, uint8_t*) {}

SwsContext* CreateScaler(int width, int height, AVPixelFormat format, int outWidth, int outHeight,
                         AVPixelFormat outFormat, int threads) {
    SwsContext* scaler = sws_alloc_context();
    if (!scaler) return nullptr;
    const std::pair<const char*, int64_t> options[] = {
        {"srcw", width},
        {"srch", height},
        {"src_format", format},
        {"dstw", outWidth},
        {"dsth", outHeight},
        {"dst_format", outFormat},
        {"sws_flags", SWS_BICUBIC},
        {"threads", threads},
    };
    for (const auto& [name, value] : options) {
        if (av_opt_set_int(scaler, name, value, 0) < 0) {
            sws_freeContext(scaler);
            return nullptr;
        }
    }
    if (sws_init_context(scaler, nullptr, nullptr) < 0) {
        sws_freeContext(scaler);
        return nullptr;
    }
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // Source studio range (0), destination full range (1); brightness, contrast, saturation
    // neutral.
    sws_setColorspaceDetails(scaler, bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
    return scaler;
}

}  // namespace

HRESULT DvVideoReader::Open(const std::string& path, std::unique_ptr<DvVideoReader>* out, Threads threads,
                           const DvVideoReader* sameFile) {
    std::unique_ptr<DvVideoReader> reader(new DvVideoReader);
    reader->path_ = path;
    reader->threads_ = threads == Threads::Sliced ? WorkThreads() : 1;
    HRESULT hr = OpenDvVideoDemuxer(path, &reader->format_, &reader->stream_);
    if (FAILED(hr)) return hr;
    const AVStream* stream = reader->format_->streams[reader->stream_];
    hr = reader->OpenCodec(stream->codecpar);
    if (FAILED(hr)) return hr;
    reader->width_ = stream->codecpar->width;
    reader->height_ = stream->codecpar->height;
    if (stream->time_base.num > 0 && stream->time_base.den > 0) reader->period_ = stream->time_base;
    reader->frameCount_ = stream->nb_frames > 0 ? stream->nb_frames : 0;
    reader->nextPacket_ = 0;
    if (sameFile) {
        reader->width_ = sameFile->width_;
        reader->height_ = sameFile->height_;
        reader->period_ = sameFile->period_;
    } else {
        reader->TakeShapeFromFirstFrame();
    }
    if (reader->width_ <= 0 || reader->height_ <= 0) return VFW_E_INVALID_FILE_FORMAT;
    *out = std::move(reader);
    return S_OK;
}

HRESULT DvVideoReader::OpenDecoder(const DvVideoReader& sameFile, std::unique_ptr<DvVideoReader>* out) {
    std::unique_ptr<DvVideoReader> reader(new DvVideoReader);
    reader->path_ = sameFile.path_;
    reader->threads_ = 1;
    const HRESULT hr = reader->OpenCodec(sameFile.parameters_.get());
    if (FAILED(hr)) return hr;
    reader->width_ = sameFile.width_;
    reader->height_ = sameFile.height_;
    reader->period_ = sameFile.period_;
    reader->frameCount_ = sameFile.frameCount_;
    *out = std::move(reader);
    return S_OK;
}

HRESULT DvVideoReader::OpenCodec(const AVCodecParameters* parameters) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    if (!codec) return VFW_E_UNSUPPORTED_STREAM;
    parameters_.reset(avcodec_parameters_alloc());
    if (!parameters_ || avcodec_parameters_copy(parameters_.get(), parameters) < 0) return E_OUTOFMEMORY;
    decoder_.reset(avcodec_alloc_context3(codec));
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    target_.reset(av_frame_alloc());
    if (!decoder_ || !packet_ || !frame_ || !target_) return E_OUTOFMEMORY;
    if (avcodec_parameters_to_context(decoder_.get(), parameters) < 0) return E_FAIL;
    decoder_->thread_count = threads_;
    decoder_->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
    return S_OK;
}

DvVideoReader::~DvVideoReader() { sws_freeContext(scaler_); }

// A DV frame names its own system (525/60 or 625/50, and the profile's size): the picture's
// size and period are those of the frames, whatever the AVI headers claim. The frame stays
// decoded for the first request.
void DvVideoReader::TakeShapeFromFirstFrame() {
    if (DecodeFrame(0) != S_OK) return;
    width_ = frame_->width;
    height_ = frame_->height;
    const AVRational rate = decoder_->framerate;
    if (rate.num > 0 && rate.den > 0) period_ = AVRational{rate.den, rate.num};
}

HRESULT DvVideoReader::Seek(int64_t k) {
    avcodec_flush_buffers(decoder_.get());
    decoded_ = -1;
    nextPacket_ = -1;
    return SeekToFrame(format_.get(), stream_, k);
}

HRESULT DvVideoReader::DecodeFrame(int64_t k) {
    if (k == decoded_) return S_OK;
    if (!ReadsOnTo(nextPacket_, k)) {
        HRESULT hr = Seek(k);
        if (FAILED(hr)) return hr;
    }
    while (true) {
        int error = av_read_frame(format_.get(), packet_.get());
        if (error == AVERROR_EOF) return MS_S_ENDOFSTREAM;
        if (error < 0) return E_FAIL;
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_.get());
            continue;
        }
        ++packetsRead_;
        // Every DV frame stands alone: frames before k need not be decoded.
        const int64_t index = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : nextPacket_;
        nextPacket_ = index >= 0 ? index + 1 : -1;
        if (index >= 0 && index < k) {
            av_packet_unref(packet_.get());
            continue;
        }
        const HRESULT hr = DecodePacket(packet_.get());
        av_packet_unref(packet_.get());
        if (hr != S_OK) return hr;
        // A frame missing from the file leaves its place to the next one there is.
        decoded_ = index >= 0 ? k : -1;
        return S_OK;
    }
}

HRESULT DvVideoReader::DecodePacket(const AVPacket* packet) {
    decoded_ = -1;
    if (avcodec_send_packet(decoder_.get(), packet) < 0) return E_FAIL;
    if (avcodec_receive_frame(decoder_.get(), frame_.get()) < 0) return E_FAIL;
    ++framesDecoded_;
    return S_OK;
}

HRESULT DvVideoReader::DrawFrame(int64_t k, const PictureTarget& target) {
    if (k < 0) return E_INVALIDARG;
    if (frameCount_ > 0 && k >= frameCount_) return MS_S_ENDOFSTREAM;
    HRESULT hr = DecodeFrame(k);
    if (hr != S_OK) return hr;
    return Convert(target);
}

HRESULT DvVideoReader::DrawPacket(const AVPacket* packet, const PictureTarget& target) {
    const HRESULT hr = DecodePacket(packet);
    if (hr != S_OK) return hr;
    return Convert(target);
}

HRESULT DvVideoReader::Convert(const PictureTarget& target) {
    const AVFrame* frame = frame_.get();
    const AVPixelFormat outFormat = target.bytesPerPixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    const ScalerShape shape{frame->width,
                            frame->height,
                            frame->format,
                            static_cast<int>(target.width),
                            static_cast<int>(target.height),
                            outFormat};
    if (!scaler_ || !(shape == scalerShape_)) {
        sws_freeContext(scaler_);
        scalerShape_ = ScalerShape{};
        scaler_ = CreateScaler(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                               target.width, target.height, outFormat, threads_);
        if (!scaler_) return E_FAIL;
        scalerShape_ = shape;
    }
    if (target.pitch <= 0) return E_INVALIDARG;
    // swscale shares a frame out between its threads only through sws_scale_frame, which takes
    // counted buffers: the target's rows go in as one it does not own.
    AVFrame* out = target_.get();
    out->width = target.width;
    out->height = target.height;
    out->format = outFormat;
    out->data[0] = target.pixels;
    out->linesize[0] = static_cast<int>(target.pitch);
    out->buf[0] =
        av_buffer_create(target.pixels, size_t(target.pitch) * size_t(target.height), KeepBuffer, nullptr, 0);
    if (!out->buf[0]) return E_OUTOFMEMORY;
    const int error = sws_scale_frame(scaler_, out, frame);
    av_frame_unref(out);
    if (error < 0) return E_FAIL;
    return S_OK;
}

}  // namespace dvamstream
