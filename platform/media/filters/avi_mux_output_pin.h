// The AVI multiplexer's output, "AVI Out": the file's bytes as MEDIATYPE_Stream samples
// whose start time is the byte offset they belong at, as a file writer expects.
#pragma once

#include "streams.h"

class CAviMux;

class CAviMuxOutputPin : public CBaseOutputPin {
public:
    CAviMuxOutputPin(CAviMux* mux, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    STDMETHODIMP Notify(IBaseFilter*, Quality) override { return S_OK; }

    // Bytes one sample carries; larger writes are split.
    long SampleBytes() const { return m_sampleBytes; }

private:
    long m_sampleBytes = 0;
};
