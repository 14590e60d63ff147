// A renderer for tests: one input pin of a given major type that records every sample it
// receives (bytes, times, flags), every end-of-stream, and the allocator it was given. Built
// on the base classes (CBaseFilter + CBaseInputPin), so tests exercise them from the other
// side of the connection too.
#pragma once

#include <streams.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

struct ReceivedSample {
    std::vector<BYTE> data;  // the sample's actual data
    long bufferSize = 0;     // GetSize: the whole buffer
    HRESULT timeResult = E_FAIL;
    REFERENCE_TIME start = 0, end = 0;
    HRESULT mediaTimeResult = E_FAIL;
    LONGLONG mediaStart = 0, mediaEnd = 0;
    bool syncPoint = false;
};

class RecordingRenderer : public CBaseFilter {
public:
    // Accepts `major` types; when connecting, proposes `offered` (none: the upstream pin's
    // types are used). Returned with one reference.
    static RecordingRenderer* Create(const GUID& major, const std::vector<CMediaType>& offered = {});

    IPin* InputPin();
    std::vector<ReceivedSample> Samples();
    size_t SampleCount();
    int EndOfStreamCount();
    // Waits until at least `count` samples (or end-of-streams) arrived; false after
    // `timeoutMs`, a guard against hanging, not a measure of speed.
    bool WaitForSamples(size_t count, DWORD timeoutMs = 30000);
    bool WaitForEndOfStream(int count = 1, DWORD timeoutMs = 30000);
    ALLOCATOR_PROPERTIES AllocatorProperties();
    CMediaType ConnectedType();
    // What Receive answers from now on (after recording nothing).
    void FailReceiveWith(HRESULT hr);
    // Keeps samples at most this long (larger samples record only their first bytes).
    void KeepAtMost(size_t bytes);
    // Called for every sample instead of recording it, on the streaming thread.
    void SetSampleHook(std::function<void(const BYTE* data, long length, const ReceivedSample& stamps)> hook);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

private:
    class InputPinImpl;
    friend class InputPinImpl;

    RecordingRenderer(const GUID& major, const std::vector<CMediaType>& offered);
    ~RecordingRenderer() override;

    HRESULT OnReceive(IMediaSample* sample);
    HRESULT OnEndOfStream();

    CCritSec m_filterLock;
    GUID m_major;
    std::vector<CMediaType> m_offered;
    InputPinImpl* m_pin = nullptr;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ReceivedSample> m_samples;
    size_t m_sampleCount = 0;
    int m_endOfStreams = 0;
    HRESULT m_receiveResult = S_OK;
    size_t m_keepAtMost = static_cast<size_t>(-1);
    std::function<void(const BYTE*, long, const ReceivedSample&)> m_hook;
};
