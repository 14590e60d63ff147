// CAudioCorse: the filter's audio output stream (pin 1, "Audio Out"). It offers 16-bit
// stereo PCM at 32000 Hz, asks for one buffer large enough for the longest frame of sound,
// and on its streaming thread turns each block that DeliverAudioBlock hands over into one
// sample of exactly the delivered bytes, stamped with the next 33 ms slot.
//
// Threads: as for the video stream, FillBuffer and OnThreadCreate run on the streaming thread
// under m_streamLock and never take the filter's state lock.
#pragma once

#include <streams.h>

class CAudioCorse : public CSourceStream {
public:
    CAudioCorse(HRESULT* phr, CSource* filter, LPCWSTR name);
    ~CAudioCorse() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;

    HRESULT Active() override;
    HRESULT Inactive() override;

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;

private:
    LONG m_deliveredCount = 0;  // samples handed out; never reset, not even on restart
    LONG m_frameMillis = 33;
    LONG m_defaultFrameMillis = 33;
    CCritSec m_streamLock;
    REFERENCE_TIME m_nextStreamTime = 0;
};
