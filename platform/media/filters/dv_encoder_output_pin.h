// The DV video encoder's output pin: NTSC DV ("dvsd", 720 x 480, 120000-byte frames).
// Its samples are filled and delivered on the encode pipeline's thread.
#pragma once

#include "streams.h"

class CDvVideoEncoder;

class CDvEncoderOutputPin : public CBaseOutputPin {
public:
    CDvEncoderOutputPin(CDvVideoEncoder* filter, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    STDMETHODIMP Notify(IBaseFilter*, Quality) override { return S_OK; }
};
