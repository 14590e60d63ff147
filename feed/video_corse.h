// CVideoCorse: the filter's video output stream (pin 0, "Video Out"). It offers RGB24 at
// 720 x 480, asks for one buffer of one frame, and on its streaming thread turns each frame
// that DeliverVideoFrame hands over into one sample stamped with the next 33 ms slot.
//
// Threads: FillBuffer and OnThreadCreate run on the streaming thread under m_streamLock and
// never take the filter's state lock (the controlling thread holds it while it stops the
// stream). The negotiation methods run under the state lock.
#pragma once

#include <streams.h>

class CVideoCorse : public CSourceStream {
public:
    CVideoCorse(HRESULT* phr, CSource* filter, LPCWSTR name);
    ~CVideoCorse() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;

    // Streaming opens the stream's delivery slot before the thread starts and closes it
    // before the thread is stopped, so a waiting FillBuffer returns at once.
    HRESULT Active() override;
    HRESULT Inactive() override;

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;

private:
    LONG m_deliveredCount = 0;  // samples handed out; never reset, not even on restart
    LONG m_frameHeight = 480;
    LONG m_frameWidth = 720;
    LONG m_frameMillis = 33;
    LONG m_defaultFrameMillis = 33;
    CCritSec m_streamLock;
    REFERENCE_TIME m_nextStreamTime = 0;
};
