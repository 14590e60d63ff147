// CEnumPins: IEnumPins over a CBaseFilter's pins. It holds a reference on the filter and
// reports VFW_E_ENUM_OUT_OF_SYNC once the filter's pins have changed since it was made or
// last Reset.
#pragma once

#include "baseclasses/base_object.h"

#include <dshow.h>

#include <atomic>

class CBaseFilter;

class CEnumPins : public IEnumPins, public CBaseObject {
public:
    // A fresh enumerator when pEnum is null, else a copy of pEnum's position.
    CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnum);
    ~CEnumPins() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    bool OutOfSync() const;

    std::atomic<LONG> m_cRef{1};
    CBaseFilter* m_pFilter;
    int m_Position = 0;
    int m_PinCount = 0;
    LONG m_Version = 0;
};
