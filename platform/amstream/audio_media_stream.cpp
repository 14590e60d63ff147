#include "platform/amstream/audio_media_stream.h"

#include <cmath>
#include <cstring>

namespace dvamstream {
namespace {

bool SamePcmFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
           a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample &&
           a.nBlockAlign == b.nBlockAlign;
}

STREAM_TIME SampleTime(int64_t sample, DWORD rate) {
    return static_cast<STREAM_TIME>(sample * 10000000.0 / rate + 0.5);
}

}  // namespace

AudioMediaStream::AudioMediaStream(std::shared_ptr<StreamClock> clock)
    : MediaStreamBase(IID_IAudioMediaStream, MSPID_PrimaryAudio, std::move(clock)) {}

AudioMediaStream::~AudioMediaStream() = default;

HRESULT AudioMediaStream::Connect(const std::string& path) {
    std::unique_ptr<PcmAudioReader> reader;
    HRESULT hr = PcmAudioReader::Open(path, &reader);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(lock_);
    reader_ = std::move(reader);
    return S_OK;
}

bool AudioMediaStream::Connected() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reader_ != nullptr;
}

double AudioMediaStream::DurationSeconds() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!reader_ || reader_->SampleCount() < 0) return 0.0;
    return static_cast<double>(reader_->SampleCount()) / reader_->Format().nSamplesPerSec;
}

// Positions fall on whole samples: the nearest one is taken, so that a position accumulated
// in floating point (start + 0.2 + 0.2 ...) still names the sample it was meant to.
void AudioMediaStream::FollowClockLocked() {
    const StreamClock::Position position = Clock()->GetPosition();
    if (position.count == positioning_) return;
    positioning_ = position.count;
    const double sample = position.seconds * reader_->Format().nSamplesPerSec;
    nextSample_ = sample > 0 ? static_cast<int64_t>(std::llround(sample)) : 0;
}

bool AudioMediaStream::AtEnd() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!reader_) return true;
    if (queued_ > 0) return false;
    FollowClockLocked();
    return reader_->SampleCount() >= 0 && nextSample_ >= reader_->SampleCount();
}

HRESULT AudioMediaStream::FillNext(IAudioData* data, const SampleCompletion& completion,
                                   STREAM_TIME* start, STREAM_TIME* end) {
    if (completion.AbortRequested()) return E_ABORT;
    DWORD length = 0, actual = 0;
    BYTE* buffer = nullptr;
    HRESULT hr = data->GetInfo(&length, &buffer, &actual);
    if (FAILED(hr)) return hr;
    if (!buffer) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!reader_) return MS_S_ENDOFSTREAM;
    FollowClockLocked();
    size_t copied = 0;
    hr = reader_->Read(nextSample_, buffer, length, &copied);
    data->SetActual(static_cast<DWORD>(copied));
    const WORD blockAlign = reader_->Format().nBlockAlign;
    // A read the sound ends in is short: its bytes are the last ones, and the sample says so,
    // or a reader repeating it at the same time would get the same bytes again.
    const bool endedInRead = hr == S_OK && copied < length / blockAlign * blockAlign;
    if (hr == MS_S_ENDOFSTREAM || endedInRead) Clock()->StreamEnded(kAudioStreamBit);
    if (hr != S_OK) return hr;
    const DWORD rate = reader_->Format().nSamplesPerSec;
    *start = SampleTime(nextSample_, rate);
    nextSample_ += static_cast<int64_t>(copied / blockAlign);
    *end = SampleTime(nextSample_, rate);
    return endedInRead ? MS_S_ENDOFSTREAM : S_OK;
}

bool AudioMediaStream::Queue(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++queued_;
    }
    ComPtr<AudioMediaStream> self = ComPtr<AudioMediaStream>::Share(this);
    bool posted = thread_.Post([self, job = std::move(job)] {
        job();
        std::lock_guard<std::mutex> guard(self->lock_);
        --self->queued_;
    });
    if (!posted) {
        std::lock_guard<std::mutex> guard(lock_);
        --queued_;
    }
    return posted;
}

STDMETHODIMP AudioMediaStream::AllocateSample(DWORD, IStreamSample** sample) {
    if (sample) *sample = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP AudioMediaStream::GetFormat(WAVEFORMATEX* format) {
    if (!format) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!reader_) return MS_E_NOSTREAM;
    *format = reader_->Format();
    return S_OK;
}

// The sound is delivered as 16-bit PCM at the file's rate; a converter in the stream mixes it
// into another channel count on request. No other sample size or rate can be chosen.
STDMETHODIMP AudioMediaStream::SetFormat(const WAVEFORMATEX* format) {
    if (!format) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!reader_) return MS_E_NOSTREAM;
    if (SamePcmFormat(*format, reader_->Format())) return S_OK;
    const WAVEFORMATEX& current = reader_->Format();
    const bool otherChannels = format->wFormatTag == WAVE_FORMAT_PCM && format->wBitsPerSample == 16 &&
                               format->nSamplesPerSec == current.nSamplesPerSec && format->nChannels >= 1 &&
                               format->nBlockAlign == format->nChannels * 2;
    if (!otherChannels) return MS_E_INCOMPATIBLE;
    return reader_->SetChannels(format->nChannels);
}

STDMETHODIMP AudioMediaStream::CreateSample(IAudioData* data, DWORD flags, IAudioStreamSample** sample) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    if (!data) return E_POINTER;
    if (flags != 0) return E_INVALIDARG;
    WAVEFORMATEX format{};
    HRESULT hr = data->GetFormat(&format);
    if (FAILED(hr)) return hr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!reader_) return MS_E_NOSTREAM;
        if (!SamePcmFormat(format, reader_->Format())) return MS_E_INCOMPATIBLE;
    }
    *sample = new AudioStreamSample(ComPtr<AudioMediaStream>::Share(this), ComPtr<IAudioData>::Share(data));
    return S_OK;
}

// ---- The sample ------------------------------------------------------------------------------

AudioStreamSample::AudioStreamSample(ComPtr<AudioMediaStream> stream, ComPtr<IAudioData> data)
    : StreamSampleBase(IID_IAudioStreamSample, std::move(stream)), data_(std::move(data)) {}

void AudioStreamSample::Fill(HANDLE event) {
    STREAM_TIME start = 0, end = 0;
    HRESULT hr = stream_->FillNext(data_.Get(), completion_, &start, &end);
    if (SUCCEEDED(hr) && end > start) SetTimes(start, end);
    completion_.Complete(hr, event);
}

STDMETHODIMP AudioStreamSample::Update(DWORD flags, HANDLE event, PAPCFUNC apc, DWORD_PTR) {
    HRESULT hr = CheckUpdateArguments(flags, event, apc);
    if (FAILED(hr)) return hr;
    if (!stream_->Clock()->Running()) return MS_E_NOTRUNNING;
    hr = completion_.Begin();
    if (FAILED(hr)) return hr;
    if (stream_->AtEnd()) {
        data_->SetActual(0);
        completion_.CompleteAtOnce(MS_S_ENDOFSTREAM);
        return MS_S_ENDOFSTREAM;
    }
    if (!event && !(flags & SSUPDATE_ASYNC)) {
        STREAM_TIME start = 0, end = 0;
        hr = stream_->FillNext(data_.Get(), completion_, &start, &end);
        if (SUCCEEDED(hr) && end > start) SetTimes(start, end);
        completion_.CompleteAtOnce(hr);
        return hr;
    }
    ComPtr<AudioStreamSample> self = ComPtr<AudioStreamSample>::Share(this);
    if (!stream_->Queue([self, event] { self->Fill(event); })) {
        completion_.CompleteAtOnce(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    return MS_S_PENDING;
}

STDMETHODIMP AudioStreamSample::GetAudioData(IAudioData** data) {
    if (!data) return E_POINTER;
    *data = ComPtr<IAudioData>(data_).Detach();
    return S_OK;
}

}  // namespace dvamstream
