// CBaseFilter: IBaseFilter over a set of pins that a derived class supplies (GetPinCount,
// GetPin). State changes go to every connected pin: Pause from stopped activates them, Stop
// deactivates them, Run passes the start time on.
//
// Locking: m_pLock (the derived class's filter lock) guards the state, the clock and the
// graph membership. The filter keeps no reference on its graph or the graph's event sink:
// the graph owns the filter, not the other way round.
#pragma once

#include "baseclasses/crit_sec.h"
#include "baseclasses/setup_records.h"
#include "baseclasses/unknown.h"

#include <dshow.h>

#include <atomic>

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;

    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // IAMovieSetup: enters (or removes) the filter in the filter mapper from GetSetupData.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;

    virtual int GetPinCount() = 0;
    // The pin at index n, without a reference added; null past the end.
    virtual CBasePin* GetPin(int n) = 0;
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    // Sends an event to the graph's event sink; EC_COMPLETE carries this filter as param2.
    HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

    BOOL IsActive();
    BOOL IsStopped();
    // Changes whenever pins come or go, so live pin enumerators can tell they are stale.
    virtual LONG GetPinVersion() { return m_PinVersion.load(); }
    void IncrementPinVersion() { ++m_PinVersion; }
    IFilterGraph* GetFilterGraph() { return m_pGraph; }

protected:
    // Read by streaming threads (IsStopped in Receive) while the controlling thread changes it.
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    IReferenceClock* m_pClock = nullptr;  // holds a reference
    REFERENCE_TIME m_tStart = 0;
    CLSID m_clsid;
    CCritSec* m_pLock;
    WCHAR* m_pName = nullptr;
    IFilterGraph* m_pGraph = nullptr;     // no reference: the graph owns us
    IMediaEventSink* m_pSink = nullptr;   // no reference, for the same reason
    std::atomic<LONG> m_PinVersion{1};

    friend class CBasePin;
};
