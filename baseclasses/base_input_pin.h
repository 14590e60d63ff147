// CBaseInputPin: an input pin that receives samples through IMemInputPin. It offers a memory
// allocator of its own (made on first request) and keeps whichever allocator the output pin
// settles on. Receive refuses samples while stopped, flushing or after a run-time error, and
// checks a sample that carries a new media type; derived classes call it first and then
// consume the sample.
#pragma once

#include "baseclasses/base_pin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                  LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // S_OK when samples may come in; S_FALSE while flushing, VFW_E_WRONG_STATE when stopped,
    // VFW_E_RUNTIME_ERROR after a run-time error. Receive and EndOfStream overrides call it.
    virtual HRESULT CheckStreaming();

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return m_bFlushing; }

protected:
    IMemAllocator* m_pAllocator = nullptr;  // holds a reference
    BOOL m_bReadOnly = FALSE;
    // Written under the filter lock by the controlling thread, read by the upstream
    // streaming thread in Receive.
    std::atomic<bool> m_bFlushing{false};
};
