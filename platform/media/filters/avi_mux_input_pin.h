// One input of the AVI multiplexer: DV video or PCM sound. The pin turns its samples into
// chunks for the multiplexer's queues, placing each by its stream's own clock (frames or
// sample frames counted so far), which is where a player will put it.
//
// Threads: Receive and EndOfStream run on the upstream streaming thread; the run state
// (stream number, counters) is set by the filter while stopped and then belongs to that
// thread.
#pragma once

#include <cstdint>
#include <vector>

#include "streams.h"
#include "platform/media/filters/mux_interleaver.h"
#include "platform/media/filters/mux_stream_format.h"

class CAviMux;

class CAviMuxInputPin : public CBaseInputPin {
public:
    CAviMuxInputPin(CAviMux* mux, CCritSec* lock, HRESULT* phr, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receivePin) override;

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

    const dvmedia::MuxStreamFormat& Format() const { return m_format; }

    // Run state, set by the filter before streaming starts.
    void StartRun(unsigned streamNumber);
    unsigned StreamNumber() const { return m_streamNumber; }

    // Cuts `size` bytes of sample data into chunks (one per video frame; whole sound blocks,
    // the remainder kept for the next sample). Appends them to `out`.
    void MakeChunks(const uint8_t* data, size_t size, std::vector<dvmedia::MuxChunk>* out);

private:
    void AppendChunk(const uint8_t* data, size_t size, std::vector<dvmedia::MuxChunk>* out);

    CAviMux* const m_mux;
    dvmedia::MuxStreamFormat m_format;
    unsigned m_streamNumber = 0;
    uint64_t m_unitsQueued = 0;        // frames, or sound sample frames, cut into chunks so far
    std::vector<uint8_t> m_partialBlock;   // sound bytes short of a whole block
};
