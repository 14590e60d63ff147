// CAviMux (CLSID_AviDest): DV video and PCM sound in, a type-2 DV AVI file out.
//
// Pins: "AVI Out" (pin 0), then "Input 01", "Input 02", ...: a new free input appears each
// time the last free one is connected. Pins live as long as the filter.
//
// Streaming: each input's Receive copies its sample into that input's bounded queue, then
// writes whatever the queues allow in time order (see MuxInterleaver). A chunk's time is
// where the file will place it (frames or sample frames so far, by the stream's rate), not
// the sample's time stamp: the file has no other clock, and sources stamp loosely (the
// export's source steps 33 ms per frame against the 33.367 ms of NTSC). The writes are made
// one at a time, by whichever input's thread finds no other writing: one that finds a write
// in progress leaves what its chunk made ready to that writer and returns at once, so a
// thread delivering small sound samples never waits for a video frame's write to land. Once
// every connected input has
// ended, the file is finished (indexes, final headers) and end-of-stream goes downstream.
// If the graph stops first, Stop waits briefly for data still on its way, then finishes the
// file with what it has, through the writer's IStream (the graph stops renderers first).
//
// Errors: a write downstream that fails fails the Receive during which it was made and every
// later one, and is reported once with EC_ERRORABORT, after the headers have been rewritten in
// place to describe the chunks that reached the file.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "common/com_ptr.h"
#include "platform/media/avi/avi_writer.h"
#include "platform/media/filters/avi_mux_input_pin.h"
#include "platform/media/filters/avi_mux_output_pin.h"
#include "streams.h"
#include "platform/media/filters/mux_interleaver.h"

class CAviMux : public CBaseFilter {
public:
    CAviMux(LPUNKNOWN outer, HRESULT* phr);
    ~CAviMux() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // Called by the pins.
    bool CarriesVideoOtherThan(const CAviMuxInputPin* pin);
    void OnInputConnected();
    HRESULT ReceiveOnInput(CAviMuxInputPin* pin, IMediaSample* sample);
    HRESULT EndOfInput(CAviMuxInputPin* pin);

    // Chunks queued per input before its producer waits.
    static constexpr size_t kQueueDepth = 16;
    static constexpr int kMaxInputs = 16;
    // How long Stop waits for inputs that have not ended: it gives up after this long
    // without anything arriving, or after the limit in all. An encoder still working through
    // its queued frames delivers well within the quiet time, even under a sanitizer on a
    // loaded machine; a source that has simply stopped costs the quiet time once.
    static constexpr std::chrono::milliseconds kStopQuietWait{2500};
    static constexpr std::chrono::milliseconds kStopWaitLimit{10000};

private:
    enum class Route { kSamples, kStream };

    void StartRun();
    // Writes what the queues allow, or leaves it to the thread writing now.
    HRESULT WriteReadyChunks();
    HRESULT WriteReadyChunksNow();
    HRESULT WriteChunk(const dvmedia::MuxChunk& chunk);
    HRESULT BeginFile();
    HRESULT FinishFile(bool sendEndOfStream);
    HRESULT FinishAtStop();
    int WriteDownstream(uint64_t offset, const void* data, size_t size);
    HRESULT WriteAsSamples(uint64_t offset, const uint8_t* data, size_t size);
    HRESULT WriteThroughStream(uint64_t offset, const uint8_t* data, size_t size);
    bool SwitchToStreamRoute();
    HRESULT Fail(HRESULT hr);
    HRESULT CoreFailure(int result);

    CCritSec m_filterLock;
    std::unique_ptr<CAviMuxOutputPin> m_output;
    std::vector<std::unique_ptr<CAviMuxInputPin>> m_inputs;

    // Run state: set by Pause from stopped, used by the streaming threads under m_writeLock.
    std::vector<CAviMuxInputPin*> m_streams;   // connected inputs, in stream-number order
    dvmedia::MuxInterleaver m_queues{kQueueDepth};
    std::mutex m_writeLock;
    // Whose turn it is to write: a thread is writing, and whether another queued chunks since
    // it last looked at the queues.
    std::mutex m_turnLock;
    bool m_writing = false;
    bool m_writeAgain = false;
    std::unique_ptr<dvmedia::AviWriter> m_writer;
    bool m_begun = false;
    bool m_finished = false;
    std::atomic<HRESULT> m_failure{S_OK};   // sticky for the run; read without m_writeLock
    HRESULT m_downstreamFailure = S_OK;   // what the last failed write downstream returned
    bool m_reported = false;
    Route m_route = Route::kSamples;
    ComPtr<IStream> m_stream;             // the writer input's IStream, once the route is kStream
};
