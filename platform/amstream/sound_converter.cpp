/*
 * Turns the packets of one sound stream into interleaved 16-bit PCM at the source's own rate, by
 * one of two paths. Open picks the path and has to succeed before Convert is called: stored 16-bit
 * samples are copied, and everything else goes through a decoder and a resampler. Convert sends
 * the packet to the decoder and passes each frame that comes out to ConvertFrame, which appends to
 * the caller's vector. Flush belongs between a seek and the next packet, since both decoder and
 * resampler carry state from packet to packet.
 */
#include "platform/amstream/sound_converter.h"

#include <dshow.h>

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace dvamstream {

SoundConverter::~SoundConverter() { swr_free(&resampler_); }

// May be called again on the same object: the earlier decoder and resampler are released first.
HRESULT SoundConverter::Open(const AVCodecParameters* source, int channels) {
    decoder_.reset();
    swr_free(&resampler_);
    sourceChannels_ = source->ch_layout.nb_channels;
    rate_ = source->sample_rate;
    outChannels_ = channels;
    if (sourceChannels_ < 1 || sourceChannels_ > 8 || rate_ <= 0 || channels < 1 || channels > 8)
        return VFW_E_UNSUPPORTED_STREAM;
    // The rate plays no part in the choice, because neither path changes it.
    passThrough_ = source->codec_id == AV_CODEC_ID_PCM_S16LE && sourceChannels_ == channels;
    if (passThrough_) return S_OK;

    const AVCodec* codec = avcodec_find_decoder(source->codec_id);
    if (!codec) return VFW_E_UNSUPPORTED_STREAM;
    decoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    if (!decoder_ || !frame_) return E_OUTOFMEMORY;
    if (avcodec_parameters_to_context(decoder_.get(), source) < 0) return VFW_E_UNSUPPORTED_STREAM;
    // With several threads, frame-threaded codecs give out a packet's frames some packets later.
    decoder_->thread_count = 1;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
    if (decoder_->sample_fmt == AV_SAMPLE_FMT_NONE) return VFW_E_UNSUPPORTED_STREAM;
    // The source's layout as ffmpeg would take it: a file that names none gets the default
    // order for its channel count.
    AVChannelLayout in{};
    if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder_->ch_layout.nb_channels != sourceChannels_) {
        av_channel_layout_default(&in, sourceChannels_);
    } else if (av_channel_layout_copy(&in, &decoder_->ch_layout) < 0) {
        return E_OUTOFMEMORY;
    }
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels);
    // Input and output rates are equal, so only the sample format and the channel mix change.
    const int error = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, rate_, &in, decoder_->sample_fmt,
                                          rate_, 0, nullptr);
    // A layout can own memory and the resampler has its own copy, so both go before the error is
    // looked at.
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (error < 0 || !resampler_ || swr_init(resampler_) < 0) return VFW_E_UNSUPPORTED_STREAM;
    return S_OK;
}

HRESULT SoundConverter::ConvertFrame(const AVFrame* frame, std::vector<BYTE>* out) {
    if (frame->nb_samples <= 0) return S_OK;
    // The decoder may change its output format mid-stream; such a frame is not ours to mix.
    if (frame->format != decoder_->sample_fmt || frame->ch_layout.nb_channels != sourceChannels_ ||
        frame->sample_rate != rate_)
        return E_FAIL;
    // This is an upper bound that counts samples the resampler still holds.
    const int room = swr_get_out_samples(resampler_, frame->nb_samples);
    if (room <= 0) return E_FAIL;
    const size_t frameBytes = size_t(outChannels_) * 2;
    const size_t before = out->size();
    out->resize(before + size_t(room) * frameBytes);
    uint8_t* target = out->data() + before;
    // Planar formats have one pointer per channel, which extended_data lists whatever their
    // number.
    const int got = swr_convert(resampler_, &target, room, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    // Trims the guess to what was written: 1152 stereo samples leave 4608 new bytes, and a failure
    // leaves the vector at its former size.
    out->resize(before + (got > 0 ? size_t(got) * frameBytes : 0));
    return got < 0 ? E_FAIL : S_OK;
}

HRESULT SoundConverter::Convert(const AVPacket* packet, std::vector<BYTE>* out) {
    if (passThrough_) {
        const size_t frameBytes = size_t(outChannels_) * 2;
        // Drops a trailing partial frame: 1027 bytes of stereo give 1024.
        const size_t bytes = size_t(packet->size) / frameBytes * frameBytes;
        out->insert(out->end(), packet->data, packet->data + bytes);
        return S_OK;
    }
    if (avcodec_send_packet(decoder_.get(), packet) < 0) return E_FAIL;
    while (true) {
        const int error = avcodec_receive_frame(decoder_.get(), frame_.get());
        // EAGAIN means that the decoder wants the next packet, so a packet that yields no frame
        // yet is still a success.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return S_OK;
        if (error < 0) return E_FAIL;
        const HRESULT hr = ConvertFrame(frame_.get(), out);
        av_frame_unref(frame_.get());
        if (FAILED(hr)) return hr;
    }
}

void SoundConverter::Flush() {
    if (decoder_) avcodec_flush_buffers(decoder_.get());
    // Samples a resampler holds back belong before the seek.
    if (resampler_) swr_init(resampler_);
}

}  // namespace dvamstream
