// CSource: a filter whose pins are CSourceStreams, each with a thread that pushes samples.
// The streams add themselves when constructed and take themselves out when destroyed; the
// filter deletes whatever streams it still holds when it goes.
//
// m_cStateLock is the filter lock: it guards the state, the pin array and the streams'
// format negotiation.
#pragma once

#include "baseclasses/base_filter.h"

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr);
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // Pin identifiers are the 1-based pin numbers.
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    // The index of pPin, or -1.
    int FindPinNumber(IPin* iPin);

    HRESULT AddPin(CSourceStream* pStream);
    HRESULT RemovePin(CSourceStream* pStream);

    CCritSec* pStateLock() { return &m_cStateLock; }

protected:
    int m_iPins = 0;
    CSourceStream** m_paStreams = nullptr;
    CCritSec m_cStateLock;
};
