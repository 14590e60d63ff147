// The DV video encoder's input pin: uncompressed 720 x 480 RGB24 or RGB32, either orientation.
// Samples go to the filter, which hands them to its encode pipeline and returns at once; the
// pipeline holds each sample until its picture is encoded. The allocator the pin offers
// therefore grants a buffer for every frame in flight and one more for upstream to fill.
#pragma once

#include "streams.h"

class CDvVideoEncoder;

class CDvEncoderInputPin : public CBaseInputPin {
public:
    CDvEncoderInputPin(CDvVideoEncoder* filter, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    STDMETHODIMP ReceiveCanBlock() override { return S_OK; }
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;

private:
    CDvVideoEncoder* const m_encoder;
};
