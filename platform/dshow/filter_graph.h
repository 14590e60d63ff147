// The filter graph manager (CLSID_FilterGraph). One COM object: IGraphBuilder / IFilterGraph
// here, and its parts for IMediaControl / IMediaFilter (GraphMediaControl), IMediaEventEx /
// IMediaEventSink (GraphEventQueue) and IMediaSeeking / IMediaPosition (GraphSeeking).
// Filters get the graph's IFilterGraph in JoinFilterGraph without a reference, as documented,
// so that graph and filters do not keep each other alive; the graph holds each filter.
#pragma once

#include "platform/dshow/graph_core.h"
#include "platform/dshow/graph_event_queue.h"
#include "platform/dshow/graph_filter_enumerator.h"
#include "platform/dshow/graph_media_control.h"
#include "platform/dshow/graph_seeking.h"

#include <dshow.h>

#include <atomic>

#include "platform/support/multi_interface_object.h"

namespace dvdshow {

class FilterGraph final : public dvsupport::MultiInterfaceObject<FilterGraph, IGraphBuilder>,
                          private FilterListSource {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // IFilterGraph
    STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** filters) override;
    STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    STDMETHODIMP ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP Reconnect(IPin* pin) override;
    STDMETHODIMP Disconnect(IPin* pin) override;
    STDMETHODIMP SetDefaultSyncSource() override;

    // IGraphBuilder
    STDMETHODIMP Connect(IPin* out, IPin* in) override;
    STDMETHODIMP Render(IPin* out) override;
    STDMETHODIMP RenderFile(LPCWSTR file, LPCWSTR playList) override;
    STDMETHODIMP AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) override;
    STDMETHODIMP SetLogFile(DWORD_PTR file) override;
    STDMETHODIMP Abort() override;
    STDMETHODIMP ShouldOperationContinue() override;

private:
    FilterGraph();
    ~FilterGraph();

    // FilterListSource
    unsigned FilterListVersion() override;
    std::vector<ComPtr<IBaseFilter>> FilterListSnapshot() override;

    // IGraphBuilder and IFilterGraph here; the rest on the parts.
    static const dvsupport::InterfaceRow<FilterGraph> kInterfaces[11];
    // Both pins belong to filters of this graph, point the right way and would not close a loop.
    HRESULT CheckConnectionLocked(IPin* out, IPin* in);
    // Breaks both ends of every connection of the filter's pins.
    HRESULT DisconnectAllPins(IBaseFilter* filter);
    void RemoveAllFilters();

    GraphCore core_;
    GraphEventQueue events_;
    GraphMediaControl control_;
    GraphSeeking seeking_;
    std::atomic<bool> abortRequested_{false};
};

}  // namespace dvdshow
