// The primary audio stream of a multimedia stream (IAudioMediaStream): its samples are audio
// data objects in the file's own PCM format. An update with an event (or SSUPDATE_ASYNC) goes
// pending and is carried out on the stream's streaming thread, which fills the sample's
// buffer from the stream's position and then signals the event; one without them is carried
// out before it returns. An update at the end of the sound answers MS_S_ENDOFSTREAM at once
// and signals nothing.
#pragma once

#include <austream.h>

#include <memory>
#include <mutex>
#include <string>

#include "common/com_ptr.h"
#include "platform/amstream/media_stream_base.h"
#include "platform/amstream/pcm_audio_reader.h"
#include "platform/amstream/sample_completion.h"
#include "platform/amstream/streaming_thread.h"

namespace dvamstream {

class AudioMediaStream final : public MediaStreamBase<IAudioMediaStream> {
public:
    explicit AudioMediaStream(std::shared_ptr<StreamClock> clock);

    HRESULT Connect(const std::string& path);
    bool Connected() const;
    double DurationSeconds() const;

    // True when the next read would start at or past the end of the sound; false while that
    // isn't known yet or updates are still queued.
    bool AtEnd();
    // Fills `data` from the stream's position: S_OK, MS_S_ENDOFSTREAM, or an error.
    HRESULT FillNext(IAudioData* data, const SampleCompletion& completion, STREAM_TIME* start,
                     STREAM_TIME* end);
    // Runs `job` on the streaming thread; false when there is none.
    bool Queue(std::function<void()> job);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;

    // IMediaStream
    STDMETHODIMP AllocateSample(DWORD flags, IStreamSample** sample) override;

    // IAudioMediaStream
    STDMETHODIMP GetFormat(WAVEFORMATEX* format) override;
    STDMETHODIMP SetFormat(const WAVEFORMATEX* format) override;
    STDMETHODIMP CreateSample(IAudioData* data, DWORD flags, IAudioStreamSample** sample) override;

private:
    ~AudioMediaStream() override;
    void FollowClockLocked();

    mutable std::mutex lock_;
    std::unique_ptr<PcmAudioReader> reader_;
    int64_t nextSample_ = 0;
    uint64_t positioning_ = 0;
    unsigned queued_ = 0;  // updates posted to the streaming thread and not yet carried out
    StreamingThread thread_;
};

class AudioStreamSample final : public IAudioStreamSample {
public:
    AudioStreamSample(ComPtr<AudioMediaStream> stream, ComPtr<IAudioData> data);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IStreamSample
    STDMETHODIMP GetMediaStream(IMediaStream** stream) override;
    STDMETHODIMP GetSampleTimes(STREAM_TIME* start, STREAM_TIME* end, STREAM_TIME* current) override;
    STDMETHODIMP SetSampleTimes(const STREAM_TIME*, const STREAM_TIME*) override {
        return MS_E_INVALIDSTREAMTYPE;
    }
    STDMETHODIMP Update(DWORD flags, HANDLE event, PAPCFUNC apc, DWORD_PTR apcData) override;
    STDMETHODIMP CompletionStatus(DWORD flags, DWORD milliseconds) override;

    // IAudioStreamSample
    STDMETHODIMP GetAudioData(IAudioData** data) override;

private:
    ~AudioStreamSample() = default;
    void Fill(HANDLE event);

    std::atomic<ULONG> refs_{1};
    const ComPtr<AudioMediaStream> stream_;
    const ComPtr<IAudioData> data_;
    std::mutex lock_;
    STREAM_TIME start_ = 0, end_ = 0;
    SampleCompletion completion_;
};

}  // namespace dvamstream
