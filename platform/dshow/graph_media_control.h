// The graph manager's state changes (IMediaControl, and IMediaFilter for callers that drive
// the graph as one filter). Every change goes to every filter, renderers first and then
// upstream; Stop goes to every filter even when one of them fails.
#pragma once

#include "platform/dshow/graph_core.h"

#include <dshow.h>

#include "platform/support/no_automation.h"
#include "platform/support/multi_interface_object.h"

namespace dvdshow {

class GraphEventQueue;

class GraphMediaControl final : public dvsupport::ObjectPart<dvsupport::NoAutomation<IMediaControl>, IMediaFilter> {
public:
    GraphMediaControl(IUnknown* outer, GraphCore& core, GraphEventQueue& events);
    GraphMediaControl(const GraphMediaControl&) = delete;
    GraphMediaControl& operator=(const GraphMediaControl&) = delete;

    // Called by the graph object as it goes: stops whatever still runs.
    void StopForTeardown();

    // IMediaControl (Stop and Pause also serve IMediaFilter)
    STDMETHODIMP Run() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP GetState(LONG msTimeout, OAFilterState* state) override;
    STDMETHODIMP RenderFile(BSTR fileName) override;
    STDMETHODIMP AddSourceFilter(BSTR fileName, IDispatch** unk) override;
    STDMETHODIMP get_FilterCollection(IDispatch** unk) override;
    STDMETHODIMP get_RegFilterCollection(IDispatch** unk) override;
    STDMETHODIMP StopWhenReady() override;
    // IPersist, IMediaFilter
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD milliSecsTimeout, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

private:
    HRESULT PauseLocked();
    HRESULT RunLocked(bool startGiven, REFERENCE_TIME start);
    HRESULT StopLocked();
    // The filters' own states, waited for up to `msTimeout` in all; S_OK, VFW_S_CANT_CUE or
    // VFW_S_STATE_INTERMEDIATE.
    HRESULT PollFilterStates(DWORD msTimeout);
    std::vector<ComPtr<IBaseFilter>> OrderedFiltersLocked() const;
    std::vector<IUnknown*> RendererIdentitiesLocked() const;
    bool ClockTime(REFERENCE_TIME* now) const;

    GraphCore& core_;
    GraphEventQueue& events_;

    // Stream time bookkeeping, with a clock only: the reference time at which the stream
    // started and, while paused after running, the time the pause began.
    REFERENCE_TIME streamStart_ = 0;
    REFERENCE_TIME pausedAt_ = 0;
    bool ranSinceStop_ = false;
};

}  // namespace dvdshow
