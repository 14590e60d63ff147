// The colour space converter's pins. Input: RGB24, RGB32, RGB555 or RGB565 video. Output:
// RGB24 or RGB32 of the input's picture size, offered once the input is connected.
#pragma once

#include "streams.h"

class CColourConverter;

class CColourInputPin : public CBaseInputPin {
public:
    CColourInputPin(CColourConverter* filter, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CColourConverter* const m_converter;
};

class CColourOutputPin : public CBaseOutputPin {
public:
    CColourOutputPin(CColourConverter* filter, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    STDMETHODIMP Notify(IBaseFilter*, Quality) override { return S_OK; }

private:
    CColourConverter* const m_converter;
};
