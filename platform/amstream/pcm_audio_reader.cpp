#include "platform/amstream/pcm_audio_reader.h"

#include <mmstream.h>
#include <dshow.h>

#include <algorithm>
#include <cstring>

namespace dvamstream {

namespace {

// The file's first sound stream, whatever its codec.
int FirstAudioStream(const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return static_cast<int>(i);
    }
    return -1;
}

WAVEFORMATEX Pcm16(int channels, int rate) {
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = static_cast<WORD>(channels);
    wf.nSamplesPerSec = static_cast<DWORD>(rate);
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = static_cast<WORD>(2 * channels);
    wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
    return wf;
}

}  // namespace

HRESULT PcmAudioReader::Open(const std::string& path, std::unique_ptr<PcmAudioReader>* out) {
    std::unique_ptr<PcmAudioReader> reader(new PcmAudioReader);
    reader->path_ = path;
    HRESULT hr = OpenAviDemuxer(path, &reader->demuxer_);
    if (FAILED(hr)) return hr;
    AVFormatContext* format = reader->demuxer_.get();
    reader->stream_ = FirstAudioStream(format);
    if (reader->stream_ < 0) return VFW_E_UNSUPPORTED_STREAM;
    const AVStream* stream = format->streams[reader->stream_];
    const AVCodecParameters* par = stream->codecpar;
    // The natural format: 16-bit PCM in the file's own channels and rate.
    hr = reader->converter_.Open(par, par->ch_layout.nb_channels);
    if (FAILED(hr)) return hr;
    if (stream->time_base.num <= 0 || stream->time_base.den <= 0) return VFW_E_INVALID_FILE_FORMAT;
    // Stamps coarser than a millisecond cannot be per sample: they count DV frames.
    reader->frameStamped_ = av_q2d(stream->time_base) > 0.001 && par->codec_id == AV_CODEC_ID_PCM_S16LE;
    reader->seekStream_ = reader->stream_;
    if (reader->frameStamped_) {
        // The sound comes out of the video chunks, so those must still be read.
        reader->seekStream_ = FindStream(format, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_DVVIDEO);
        if (reader->seekStream_ < 0) return VFW_E_UNSUPPORTED_STREAM;
        reader->frameStarts_.push_back(0);
    } else {
        reader->videoStream_ = FindStream(format, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_DVVIDEO);
        reader->DiscardOtherStreams();
        // The stream header's length counts sample frames of a PCM stream; of a compressed one
        // it counts packets, and the end is found by reading.
        const bool pcm = par->codec_id >= AV_CODEC_ID_FIRST_AUDIO && par->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
        if (stream->nb_frames > 0 && pcm) reader->sampleCount_ = stream->nb_frames;
    }
    reader->format_ = Pcm16(par->ch_layout.nb_channels, par->sample_rate);
    reader->packet_.reset(av_packet_alloc());
    if (!reader->packet_) return E_OUTOFMEMORY;
    reader->pendingSample_ = 0;
    *out = std::move(reader);
    return S_OK;
}

HRESULT PcmAudioReader::SetChannels(int channels) {
    if (channels == format_.nChannels) return S_OK;
    SoundConverter converter;
    HRESULT hr = converter.Open(demuxer_->streams[stream_]->codecpar, channels);
    if (FAILED(hr)) return MS_E_INCOMPATIBLE;
    hr = converter_.Open(demuxer_->streams[stream_]->codecpar, channels);
    if (FAILED(hr)) return MS_E_INCOMPATIBLE;
    format_ = Pcm16(channels, static_cast<int>(format_.nSamplesPerSec));
    // What was read ahead is in the old layout: the next read seeks afresh.
    pending_.clear();
    pendingPos_ = 0;
    pendingSample_ = -1;
    return S_OK;
}

HRESULT PcmAudioReader::ReadPacket() {
    AVPacket* packet = packet_.get();
    while (true) {
        int error = av_read_frame(demuxer_.get(), packet);
        if (error == AVERROR_EOF) {
            if (frameStamped_) {
                frameTableComplete_ = true;
                sampleCount_ = frameStarts_.back();
            } else if (pendingSample_ >= 0 && (sampleCount_ < 0 || pendingSample_ < sampleCount_)) {
                // A cut file ends before its header says.
                sampleCount_ = pendingSample_;
            }
            return MS_S_ENDOFSTREAM;
        }
        if (error < 0) return E_FAIL;
        if (packet->stream_index != stream_) {
            av_packet_unref(packet);
            continue;
        }
        break;
    }
    ++packetsRead_;
    converted_.clear();
    // A packet the decoder refuses brings no samples; the stream goes on with the next.
    converter_.Convert(packet, &converted_);
    const int64_t samples = static_cast<int64_t>(converted_.size() / format_.nBlockAlign);
    int64_t first = pendingSample_;
    if (frameStamped_) {
        const int64_t frame = packet->pts;
        const int64_t known = static_cast<int64_t>(frameStarts_.size()) - 1;
        if (frame == AV_NOPTS_VALUE || frame < 0 || frame > known) {
            // Only reached by reading on from the table's end, so a frame beyond it is a gap
            // in the file's stamps; count it as the next one.
            first = frameStarts_.back();
            frameStarts_.push_back(first + samples);
        } else {
            first = frameStarts_[static_cast<size_t>(frame)];
            if (frame == known) frameStarts_.push_back(first + samples);
        }
    } else if (packet->pts != AV_NOPTS_VALUE) {
        const AVStream* stream = demuxer_->streams[stream_];
        first = av_rescale_q(packet->pts, stream->time_base,
                             AVRational{1, static_cast<int>(format_.nSamplesPerSec)});
    }
    pending_.swap(converted_);
    pendingPos_ = 0;
    pendingSample_ = first;
    av_packet_unref(packet);
    return S_OK;
}

HRESULT PcmAudioReader::SeekInFrameTable(int64_t sample) {
    if (sample < frameStarts_.back()) {
        auto after = std::upper_bound(frameStarts_.begin(), frameStarts_.end(), sample);
        const int64_t frame = (after - frameStarts_.begin()) - 1;
        if (av_seek_frame(demuxer_.get(), seekStream_, frame, AVSEEK_FLAG_BACKWARD) < 0) return E_FAIL;
        return S_OK;
    }
    if (frameTableComplete_) return MS_S_ENDOFSTREAM;
    // Reading on from the last frame whose start is known extends the table up to `sample`.
    const int64_t known = static_cast<int64_t>(frameStarts_.size()) - 1;
    if (av_seek_frame(demuxer_.get(), seekStream_, known, AVSEEK_FLAG_BACKWARD) < 0) return E_FAIL;
    return S_OK;
}

// Positions the demuxer at or before `sample` of a sample-stamped stream. The AVI reader
// cannot seek the sound of every file by its own index (dvgrab's type-2 files refuse even a
// seek to 0), so the video stream's index is tried next, and last the file is opened afresh.
HRESULT PcmAudioReader::SeekSampleStamped(int64_t sample) {
    const AVStream* stream = demuxer_->streams[stream_];
    const int64_t ts = av_rescale_q(sample, AVRational{1, static_cast<int>(format_.nSamplesPerSec)},
                                    stream->time_base);
    if (av_seek_frame(demuxer_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) >= 0) return S_OK;
    if (videoStream_ >= 0) {
        const AVStream* video = demuxer_->streams[videoStream_];
        const int64_t frame = av_rescale_q(sample, AVRational{1, static_cast<int>(format_.nSamplesPerSec)},
                                           video->time_base);
        if (av_seek_frame(demuxer_.get(), videoStream_, frame, AVSEEK_FLAG_BACKWARD) >= 0) return S_OK;
    }
    return Reopen();
}

HRESULT PcmAudioReader::Reopen() {
    AvFormatPtr demuxer;
    const HRESULT hr = OpenAviDemuxer(path_, &demuxer);
    if (FAILED(hr)) return hr;
    demuxer_ = std::move(demuxer);
    DiscardOtherStreams();
    converter_.Flush();
    return S_OK;
}

void PcmAudioReader::DiscardOtherStreams() {
    if (frameStamped_) return;  // the sound comes out of the video chunks
    AVFormatContext* format = demuxer_.get();
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_) format->streams[i]->discard = AVDISCARD_ALL;
    }
}

HRESULT PcmAudioReader::SeekTo(int64_t sample) {
    pending_.clear();
    pendingPos_ = 0;
    pendingSample_ = -1;
    HRESULT hr = frameStamped_ ? SeekInFrameTable(sample) : SeekSampleStamped(sample);
    if (hr != S_OK) return hr;
    converter_.Flush();
    // Read up to the packet holding `sample` and drop the samples before it.
    bool first = true;
    while (true) {
        hr = ReadPacket();
        if (hr != S_OK) return hr;
        const int64_t count = static_cast<int64_t>(pending_.size() / format_.nBlockAlign);
        if (pendingSample_ < 0) return E_FAIL;
        if (first && pendingSample_ > sample) {
            // The seek went past the sample: start again from the file's beginning.
            if (frameStamped_) return E_FAIL;
            hr = Reopen();
            if (hr != S_OK) return hr;
            pendingSample_ = 0;
            first = false;
            continue;
        }
        first = false;
        if (pendingSample_ + count <= sample) continue;
        if (pendingSample_ < sample) {
            pendingPos_ = static_cast<size_t>(sample - pendingSample_) * format_.nBlockAlign;
            pendingSample_ = sample;
        }
        return S_OK;
    }
}

HRESULT PcmAudioReader::Read(int64_t start, BYTE* out, size_t capacity, size_t* copied) {
    *copied = 0;
    if (start < 0) return E_INVALIDARG;
    if (sampleCount_ >= 0 && start >= sampleCount_) return MS_S_ENDOFSTREAM;
    capacity = capacity / format_.nBlockAlign * format_.nBlockAlign;
    if (capacity == 0) return S_OK;
    if (start != pendingSample_) {
        HRESULT hr = SeekTo(start);
        if (hr != S_OK) return hr;
    }
    while (*copied < capacity) {
        if (pendingPos_ == pending_.size()) {
            HRESULT hr = ReadPacket();
            if (hr == MS_S_ENDOFSTREAM) break;
            if (hr != S_OK) return hr;
            continue;
        }
        const size_t n = std::min(capacity - *copied, pending_.size() - pendingPos_);
        std::memcpy(out + *copied, pending_.data() + pendingPos_, n);
        *copied += n;
        pendingPos_ += n;
        pendingSample_ += static_cast<int64_t>(n / format_.nBlockAlign);
    }
    return *copied > 0 ? S_OK : MS_S_ENDOFSTREAM;
}

}  // namespace dvamstream
