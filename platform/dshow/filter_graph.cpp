#include "platform/support/system_libraries.h"
#include "platform/dshow/filter_graph.h"

#include "platform/dshow/graph_state_order.h"
#include "platform/dshow/intelligent_connect.h"
#include "platform/dshow/media_type_util.h"
#include "platform/dshow/pin_walk.h"

#include <new>

namespace dvdshow {

const dvsupport::InterfaceRow<FilterGraph> FilterGraph::kInterfaces[11] = {
    {&IID_IGraphBuilder, &dvsupport::AsInterface<FilterGraph, IGraphBuilder>},
    {&IID_IFilterGraph, &dvsupport::AsInterface<FilterGraph, IGraphBuilder>},
    {&IID_IMediaControl, &dvsupport::AsPartInterface<FilterGraph, IMediaControl, &FilterGraph::control_>},
    {&IID_IDispatch, &dvsupport::AsPartInterface<FilterGraph, IMediaControl, &FilterGraph::control_>},
    {&IID_IMediaFilter, &dvsupport::AsPartInterface<FilterGraph, IMediaFilter, &FilterGraph::control_>},
    {&IID_IPersist, &dvsupport::AsPartInterface<FilterGraph, IMediaFilter, &FilterGraph::control_>},
    {&IID_IMediaEvent, &dvsupport::AsPartInterface<FilterGraph, IMediaEventEx, &FilterGraph::events_>},
    {&IID_IMediaEventEx, &dvsupport::AsPartInterface<FilterGraph, IMediaEventEx, &FilterGraph::events_>},
    {&IID_IMediaEventSink, &dvsupport::AsPartInterface<FilterGraph, IMediaEventSink, &FilterGraph::events_>},
    {&IID_IMediaSeeking, &dvsupport::AsPartInterface<FilterGraph, IMediaSeeking, &FilterGraph::seeking_>},
    {&IID_IMediaPosition, &dvsupport::AsPartInterface<FilterGraph, IMediaPosition, &FilterGraph::seeking_>},
};

HRESULT FilterGraph::Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* graph = new (std::nothrow) FilterGraph();
    if (!graph) return E_OUTOFMEMORY;
    HRESULT hr = graph->events_.Initialize() ? S_OK : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(riid, ppv);
    graph->Release();
    return hr;
}

FilterGraph::FilterGraph()
    : MultiInterfaceObject(kInterfaces, &dvsupport::kFilterGraphLibrary),
      events_(Identity(), core_.state),
      control_(Identity(), core_, events_),
      seeking_(Identity(), core_) {}

FilterGraph::~FilterGraph() {
    control_.StopForTeardown();
    RemoveAllFilters();
}

unsigned FilterGraph::FilterListVersion() {
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    return core_.filters.Version();
}

std::vector<ComPtr<IBaseFilter>> FilterGraph::FilterListSnapshot() {
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    return core_.filters.Snapshot();
}

// ---- IFilterGraph ------------------------------------------------------------------------------

STDMETHODIMP FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    if (core_.filters.Contains(filter)) return E_INVALIDARG;  // already a member
    std::u16string chosen;
    const HRESULT naming = core_.filters.ChooseName(name, &chosen);
    if (FAILED(naming)) return naming;
    const HRESULT joined = filter->JoinFilterGraph(this, chosen.c_str());
    if (FAILED(joined)) return joined;
    if (core_.clock) filter->SetSyncSource(core_.clock.Get());
    core_.filters.Add(filter, std::move(chosen));
    return naming;
}

STDMETHODIMP FilterGraph::RemoveFilter(IBaseFilter* filter) {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    if (!core_.filters.Contains(filter)) return E_FAIL;
    const ComPtr<IBaseFilter> keep = ComPtr<IBaseFilter>::Share(filter);
    // Documented: the pins need not be disconnected first, but a filter that is not stopped
    // may refuse, and then it stays in the graph.
    const HRESULT hr = DisconnectAllPins(filter);
    if (FAILED(hr)) return hr;
    filter->JoinFilterGraph(nullptr, nullptr);
    core_.filters.Remove(filter);
    return S_OK;
}

STDMETHODIMP FilterGraph::EnumFilters(IEnumFilters** filters) {
    if (!filters) return E_POINTER;
    return GraphFilterEnumerator::Create(Identity(), this, filters);
}

STDMETHODIMP FilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
    if (!name || !filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    *filter = core_.filters.FindByName(name).Detach();
    return *filter ? S_OK : VFW_E_NOT_FOUND;
}

STDMETHODIMP FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) {
    if (!out || !in) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    const HRESULT hr = CheckConnectionLocked(out, in);
    if (FAILED(hr)) return hr;
    return out->Connect(in, mt);
}

STDMETHODIMP FilterGraph::Reconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    ComPtr<IPin> peer = ConnectedPeer(pin);
    if (!peer) return VFW_E_NOT_CONNECTED;
    PIN_DIRECTION direction;
    if (!DirectionOf(pin, &direction)) return E_FAIL;
    IPin* out = direction == PINDIR_OUTPUT ? pin : peer.Get();
    IPin* in = direction == PINDIR_OUTPUT ? peer.Get() : pin;
    AM_MEDIA_TYPE type = {};
    const bool typeKnown = SUCCEEDED(out->ConnectionMediaType(&type));
    in->Disconnect();
    out->Disconnect();
    HRESULT hr = typeKnown ? out->Connect(in, &type) : E_FAIL;
    if (FAILED(hr)) hr = out->Connect(in, nullptr);
    if (typeKnown) FreeMediaTypeFields(type);
    return hr;
}

STDMETHODIMP FilterGraph::Disconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    return pin->Disconnect();  // documented: one end only
}

STDMETHODIMP FilterGraph::SetDefaultSyncSource() {
    ComPtr<IReferenceClock> clock;
    {
        std::lock_guard<std::recursive_mutex> guard(core_.lock);
        for (const ComPtr<IBaseFilter>& filter : DownstreamFirstOrder(core_.filters.Snapshot())) {
            clock = filter.Query<IReferenceClock>(IID_IReferenceClock);
            if (clock) break;
        }
    }
    // Without a filter that provides a clock the graph runs unclocked, as fast as data flows.
    return control_.SetSyncSource(clock.Get());
}

// ---- IGraphBuilder -----------------------------------------------------------------------------

STDMETHODIMP FilterGraph::Connect(IPin* out, IPin* in) {
    if (!out || !in) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(core_.lock);
    abortRequested_.store(false);
    HRESULT hr = CheckConnectionLocked(out, in);
    if (FAILED(hr)) return hr;
    if (ConnectedPeer(out) || ConnectedPeer(in)) return VFW_E_ALREADY_CONNECTED;
    if (SUCCEEDED(out->Connect(in, nullptr))) return S_OK;
    hr = ConnectThroughRegisteredFilters(this, out, in, kMaxIntermediateFilters);
    if (hr == E_ABORT) return E_ABORT;
    return SUCCEEDED(hr) ? S_OK : VFW_E_CANNOT_CONNECT;
}

STDMETHODIMP FilterGraph::Render(IPin*) { return E_NOTIMPL; }

STDMETHODIMP FilterGraph::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }

STDMETHODIMP FilterGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** filter) {
    if (filter) *filter = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FilterGraph::SetLogFile(DWORD_PTR) { return S_OK; }  // graph building keeps no log

STDMETHODIMP FilterGraph::Abort() {
    abortRequested_.store(true);
    return S_OK;
}

STDMETHODIMP FilterGraph::ShouldOperationContinue() {
    return abortRequested_.load() ? S_FALSE : S_OK;
}

// ---- Helpers -----------------------------------------------------------------------------------

HRESULT FilterGraph::CheckConnectionLocked(IPin* out, IPin* in) {
    const ComPtr<IBaseFilter> upstream = OwnerOf(out);
    const ComPtr<IBaseFilter> downstream = OwnerOf(in);
    if (!upstream || !downstream || !core_.filters.Contains(upstream.Get()) ||
        !core_.filters.Contains(downstream.Get()))
        return VFW_E_NOT_IN_GRAPH;
    PIN_DIRECTION outDirection, inDirection;
    if (!DirectionOf(out, &outDirection) || !DirectionOf(in, &inDirection) ||
        outDirection != PINDIR_OUTPUT || inDirection != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    if (ReachesDownstream(downstream.Get(), upstream.Get())) return VFW_E_CIRCULAR_GRAPH;
    return S_OK;
}

HRESULT FilterGraph::DisconnectAllPins(IBaseFilter* filter) {
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        ComPtr<IPin> peer = ConnectedPeer(pin.Get());
        if (!peer) continue;
        HRESULT hr = peer->Disconnect();
        if (FAILED(hr)) return hr;
        hr = pin->Disconnect();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

void FilterGraph::RemoveAllFilters() {
    std::vector<ComPtr<IBaseFilter>> filters;
    {
        std::lock_guard<std::recursive_mutex> guard(core_.lock);
        filters = core_.filters.Snapshot();
    }
    // Connected pins hold references on each other's filters; breaking every connection lets
    // each filter go with its last reference.
    for (const ComPtr<IBaseFilter>& filter : filters) DisconnectAllPins(filter.Get());
    for (const ComPtr<IBaseFilter>& filter : filters) {
        filter->JoinFilterGraph(nullptr, nullptr);
        std::lock_guard<std::recursive_mutex> guard(core_.lock);
        core_.filters.Remove(filter.Get());
    }
}

}  // namespace dvdshow
