#include "platform/dshow/graph_media_control.h"

#include "platform/dshow/graph_event_queue.h"
#include "platform/dshow/graph_state_order.h"
#include "platform/dshow/pin_walk.h"

#include <chrono>

namespace dvdshow {
namespace {

// Running starts this far after the call, so every filter has its start time before it comes.
constexpr REFERENCE_TIME kStartLatency = 100000;  // 10 ms in 100-ns units

}  // namespace

GraphMediaControl::GraphMediaControl(IUnknown* outer, GraphCore& core, GraphEventQueue& events)
    : ObjectPart(outer), core_(core), events_(events) {}

std::vector<ComPtr<IBaseFilter>> GraphMediaControl::OrderedFiltersLocked() const {
    return DownstreamFirstOrder(core_.filters.Snapshot());
}

// Canonical pointers are collected because the event queue compares them with the canonical
// identity of each EC_COMPLETE sender.
std::vector<IUnknown*> GraphMediaControl::RendererIdentitiesLocked() const {
    std::vector<IUnknown*> renderers;
    for (const ComPtr<IBaseFilter>& filter : core_.filters.Snapshot())
        if (RendersAStream(filter.Get())) renderers.push_back(CanonicalUnknown(filter.Get()));
    return renderers;
}

// False covers both a missing clock and one that fails to answer; callers then treat the graph as
// having no clock.
bool GraphMediaControl::ClockTime(REFERENCE_TIME* now) const {
    return core_.clock && SUCCEEDED(core_.clock->GetTime(now));
}

HRESULT GraphMediaControl::PauseLocked() {
    const int from = core_.state.load();
    if (from == State_Paused) return S_OK;
    // The tally must be ready before any filter is paused, so that completions arriving from then
    // on are counted against the right renderers.
    if (from == State_Stopped) events_.StartCompletionTally(RendererIdentitiesLocked());
    if (from == State_Running) ClockTime(&pausedAt_);
    // Recorded before the filters are told, so a failed pause still leaves a graph that Stop
    // takes down whole.
    core_.state.store(State_Paused);
    bool pending = false;
    for (const ComPtr<IBaseFilter>& filter : OrderedFiltersLocked()) {
        const HRESULT hr = filter->Pause();
        if (FAILED(hr)) return hr;
        // S_FALSE means a filter is still completing its pause. The others are told regardless,
        // and the caller gets S_FALSE for the graph as a whole.
        if (hr == S_FALSE) pending = true;
    }
    return pending ? S_FALSE : S_OK;
}

HRESULT GraphMediaControl::RunLocked(bool startGiven, REFERENCE_TIME start) {
    // A graph that is already running keeps its start time, even when a new one is passed.
    if (core_.state.load() == State_Running) return S_OK;
    if (core_.state.load() == State_Stopped) {
        // Filters go from stopped to running by way of paused. S_FALSE is not a failure here, so
        // running proceeds without waiting for cueing to finish.
        const HRESULT hr = PauseLocked();
        if (FAILED(hr)) return hr;
    }
    if (startGiven) {
        streamStart_ = start;
    } else {
        // Resuming shifts the start by the length of the pause. Started at 1,000,000, paused at
        // 5,000,000 and resumed at 8,000,000, the start becomes 4,000,000, so stream time is
        // 4,000,000 both at the pause and at the resume.
        REFERENCE_TIME now = 0;
        if (!ClockTime(&now))
            streamStart_ = 0;  // no clock: filters deliver as fast as they can
        else if (ranSinceStop_)
            streamStart_ += now - pausedAt_;  // resume where the stream left off
        else
            streamStart_ = now + kStartLatency;
    }
    ranSinceStop_ = true;
    // Recorded before the filters run, so after a partial failure the graph counts as running and
    // a later stop pauses it first.
    core_.state.store(State_Running);
    for (const ComPtr<IBaseFilter>& filter : OrderedFiltersLocked()) {
        const HRESULT hr = filter->Run(streamStart_);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// The order is worked out once and used for both passes. Results of the pause pass are ignored;
// from the stop pass the first failure is returned, after every filter has been told.
HRESULT GraphMediaControl::StopLocked() {
    const std::vector<ComPtr<IBaseFilter>> order = OrderedFiltersLocked();
    // Documented: a running graph is paused first, without waiting for the pause to complete.
    if (core_.state.load() == State_Running)
        for (const ComPtr<IBaseFilter>& filter : order) filter->Pause();
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& filter : order) {
        const HRESULT hr = filter->Stop();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    // The graph counts as stopped even if a filter failed. Clearing ranSinceStop_ makes the next
    // run compute a fresh start instead of resuming.
    core_.state.store(State_Stopped);
    ranSinceStop_ = false;
    // Reset comes after the filters have stopped, so completions they report while stopping are
    // cleared as well.
    events_.ResetCompletionTally();
    return result;
}

void GraphMediaControl::StopForTeardown() {
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    if (core_.state.load() != State_Stopped) StopLocked();
}

STDMETHODIMP GraphMediaControl::Run() {
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    return RunLocked(false, 0);
}

STDMETHODIMP GraphMediaControl::Run(REFERENCE_TIME start) {
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    return RunLocked(true, start);
}

STDMETHODIMP GraphMediaControl::Pause() {
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    return PauseLocked();
}

STDMETHODIMP GraphMediaControl::Stop() {
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    return StopLocked();
}

HRESULT GraphMediaControl::PollFilterStates(DWORD msTimeout) {
    std::vector<ComPtr<IBaseFilter>> order;
    {
        std::lock_guard<std::recursive_mutex> guard(core_.lock);
        // The snapshot holds references, so the filters outlive their removal from the graph
        // during the wait.
        order = OrderedFiltersLocked();
    }
    // Asked without the graph lock: a filter may block here until its data arrives.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(msTimeout);
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& filter : order) {
        DWORD left = INFINITE;
        // The timeout is shared by all filters: of 500 ms, a first filter taking 300 leaves 200
        // for the next. Once it is used up, the remaining filters are still asked, with 0.
        if (msTimeout != INFINITE) {
            const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            left = remaining.count() > 0 ? DWORD(remaining.count()) : 0;
        }
        FILTER_STATE state;
        const HRESULT hr = filter->GetState(left, &state);
        if (FAILED(hr)) return hr;
        // An intermediate state outranks VFW_S_CANT_CUE whatever the order of the filters, since
        // the latter replaces only S_OK.
        if (hr == VFW_S_STATE_INTERMEDIATE) result = VFW_S_STATE_INTERMEDIATE;
        else if (hr == VFW_S_CANT_CUE && result == S_OK) result = VFW_S_CANT_CUE;
    }
    return result;
}

STDMETHODIMP GraphMediaControl::GetState(LONG msTimeout, OAFilterState* state) {
    if (!state) return E_POINTER;
    FILTER_STATE filterState;
    // The cast turns a timeout of -1 into INFINITE. The state is filled in even when polling
    // fails, so copying it out is valid for every result.
    const HRESULT hr = GetState(DWORD(msTimeout), &filterState);
    *state = filterState;
    return hr;
}

STDMETHODIMP GraphMediaControl::GetState(DWORD milliSecsTimeout, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    const HRESULT hr = PollFilterStates(milliSecsTimeout);
    // The state the graph is in, or in an intermediate state the one it is going to.
    *state = FILTER_STATE(core_.state.load());
    return hr;
}

STDMETHODIMP GraphMediaControl::RenderFile(BSTR) { return E_NOTIMPL; }

// Like the two collection getters below, this clears the output, so a caller that ignores the
// error does not release a garbage pointer.
STDMETHODIMP GraphMediaControl::AddSourceFilter(BSTR, IDispatch** unk) {
    if (unk) *unk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP GraphMediaControl::get_FilterCollection(IDispatch** unk) {
    if (unk) *unk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP GraphMediaControl::get_RegFilterCollection(IDispatch** unk) {
    if (unk) *unk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP GraphMediaControl::StopWhenReady() {
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    if (core_.state.load() == State_Stopped) {
        const HRESULT hr = PauseLocked();
        if (FAILED(hr)) {
            // A failed pause may have left some filters paused, so the graph is stopped again, and
            // the pause's error is the one returned.
            StopLocked();
            return hr;
        }
    }
    // The pause is not waited for: the caller regains control at once, as documented, and
    // learns from S_FALSE that some filter was still cueing.
    const HRESULT pending = PollFilterStates(0);
    // The graph lock is still held during the poll above, which is why its timeout is 0. A stop
    // failure takes precedence over the cueing result.
    const HRESULT stopped = StopLocked();
    if (FAILED(stopped)) return stopped;
    return pending == VFW_S_STATE_INTERMEDIATE ? S_FALSE : S_OK;
}

STDMETHODIMP GraphMediaControl::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_FilterGraph;
    return S_OK;
}

// The clock is stored first and offered to every filter even if one refuses it; the first failure
// is returned and the new clock stays in place.
STDMETHODIMP GraphMediaControl::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    core_.clock = ComPtr<IReferenceClock>::Share(clock);
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& filter : core_.filters.Snapshot()) {
        const HRESULT hr = filter->SetSyncSource(clock);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

// The caller receives its own reference and must release it. Having no clock is not an error: the
// result is null with S_OK.
STDMETHODIMP GraphMediaControl::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    *clock = ComPtr<IReferenceClock>(core_.clock).Detach();
    return S_OK;
}

}  // namespace dvdshow
