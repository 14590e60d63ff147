// CEnumMediaTypes: IEnumMediaTypes over the types a pin offers through GetMediaType. Each
// type handed out is a new task-memory record the caller frees with DeleteMediaType. Holds a
// reference on the pin (that is, on its filter).
#pragma once

#include "baseclasses/base_object.h"

#include <dshow.h>

#include <atomic>

class CBasePin;

class CEnumMediaTypes : public IEnumMediaTypes, public CBaseObject {
public:
    CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnum);
    ~CEnumMediaTypes() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    bool OutOfSync() const;

    std::atomic<LONG> m_cRef{1};
    CBasePin* m_pPin;
    int m_Position = 0;
    LONG m_Version = 0;
};
