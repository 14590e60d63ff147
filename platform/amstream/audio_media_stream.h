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
#include "platform/amstream/stream_sample_base.h"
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

class AudioStreamSample final : public StreamSampleBase<IAudioStreamSample, AudioMediaStream> {
public:
    AudioStreamSample(ComPtr<AudioMediaStream> stream, ComPtr<IAudioData> data);

    // IStreamSample
    STDMETHODIMP Update(DWORD flags, HANDLE event, PAPCFUNC apc, DWORD_PTR apcData) override;

    // IAudioStreamSample
    STDMETHODIMP GetAudioData(IAudioData** data) override;

private:
    ~AudioStreamSample() override = default;
    void Fill(HANDLE event);

    const ComPtr<IAudioData> data_;
};

}  // namespace dvamstream
