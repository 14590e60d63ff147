// CFeedStream: what DvFeed's two output streams share. Each has a streaming thread that
// turns every delivery its DeliverySlot hands over into one sample stamped with the next
// 33 ms slot of stream time, and ends its stream once it has sent as many samples as the
// frame limit says. CVideoCorse and CAudioCorse add their format, their buffer size and how a
// filled sample is stamped.
//
// Threads: FillBuffer and OnThreadCreate run on the streaming thread under m_streamLock and
// never take the filter's state lock (the controlling thread holds it while it stops the
// stream). Active and Inactive run on the controlling thread under the state lock.
#pragma once

#include "feed/delivery_slot.h"

#include <streams.h>

class CFeedStream : public CSourceStream {
public:
    ~CFeedStream() override;

    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;

    // Streaming opens the stream's delivery slot before the thread starts and closes it
    // before the thread is stopped, so a waiting FillBuffer returns at once.
    HRESULT Active() override;
    HRESULT Inactive() override;

protected:
    // `threadCreateText` is the line told to the debugger when the streaming thread starts.
    CFeedStream(HRESULT* phr, CSource* filter, LPCWSTR name, DeliverySlot* slot,
                const char* threadCreateText);

    HRESULT FillBuffer(IMediaSample* sample) final;
    HRESULT OnThreadCreate() final;
    // The base class's loop, after which the slot learns how it ended: a stream that ended
    // (the limit, or downstream refusing a sample) refuses deliveries at once, and the ending
    // delivery learns whether everything went downstream.
    HRESULT DoBufferProcessingLoop() override;
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT DeliverEndOfStream() override;

    // How many bytes of `sample` a delivery may fill.
    virtual LONG SampleCapacity(IMediaSample* sample) { return sample->GetSize(); }

    // Stamps a sample that carries `length` delivered bytes with its slot [start, end).
    virtual void StampSample(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME end,
                             LONG length) = 0;

private:
    DeliverySlot* const m_slot;
    const char* const m_threadCreateText;
    LONG m_deliveredCount = 0;  // samples handed out; never reset, not even on restart
    LONG m_frameMillis;
    const LONG m_defaultFrameMillis;
    CCritSec m_streamLock;
    REFERENCE_TIME m_nextStreamTime = 0;
    HRESULT m_loopResult = S_OK;  // streaming thread only: the first refusal from downstream
};
