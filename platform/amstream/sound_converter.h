// The converter between a file's sound and the 16-bit PCM an audio stream hands out: what a
// decoder and a PCM format converter in the stream's graph would do. 16-bit PCM of the wanted
// channel count passes through as stored; any other sample format, channel count or codec that
// libavcodec decodes is decoded and converted by libswresample (as `ffmpeg -ac N -c:a
// pcm_s16le` would, at the file's own rate).
// Not thread-safe: the audio reader is its only caller.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/amstream/av_file.h"

struct SwrContext;

namespace dvamstream {

class SoundConverter {
public:
    SoundConverter() = default;
    ~SoundConverter();
    SoundConverter(const SoundConverter&) = delete;
    SoundConverter& operator=(const SoundConverter&) = delete;

    // Sets up for `source` delivering `channels` channels; VFW_E_UNSUPPORTED_STREAM when no
    // decoder or converter takes it.
    HRESULT Open(const AVCodecParameters* source, int channels);
    // The source's own channel count and rate.
    int SourceChannels() const { return sourceChannels_; }
    int Rate() const { return rate_; }
    // True when packets are the output samples as stored (16-bit PCM of the output layout).
    bool PassesThrough() const { return passThrough_; }

    // Appends the samples of `packet` to `out` as 16-bit interleaved PCM; E_FAIL on a packet
    // the decoder refuses (the caller skips it).
    HRESULT Convert(const AVPacket* packet, std::vector<BYTE>* out);
    // Forgets what the decoder held, after a seek.
    void Flush();

private:
    HRESULT ConvertFrame(const AVFrame* frame, std::vector<BYTE>* out);

    AvCodecContextPtr decoder_;
    AvFramePtr frame_;
    SwrContext* resampler_ = nullptr;
    int sourceChannels_ = 0;
    int outChannels_ = 0;
    int rate_ = 0;
    bool passThrough_ = false;
};

}  // namespace dvamstream
