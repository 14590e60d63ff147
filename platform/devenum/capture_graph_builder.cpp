#include "platform/support/system_libraries.h"
#include "platform/devenum/capture_graph_builder.h"

#include "platform/support/single_interface_object.h"
#include "platform/devenum/live_objects.h"

#include <dshow.h>

#include "common/com_ptr.h"

#include <new>

namespace dvdevenum {
namespace {

class CaptureGraphBuilder final : public dvsupport::SingleInterfaceObject<ICaptureGraphBuilder> {
public:
    CaptureGraphBuilder() : SingleInterfaceObject(IID_ICaptureGraphBuilder, nullptr, &dvsupport::kCaptureLibrary) {}

    // The builder holds a reference on its graph; a second graph is refused.
    STDMETHODIMP SetFiltergraph(IGraphBuilder* graph) override {
        if (!graph) return E_POINTER;
        if (graph_) return E_UNEXPECTED;
        graph_ = ComPtr<IGraphBuilder>::Share(graph);
        return S_OK;
    }
    STDMETHODIMP GetFiltergraph(IGraphBuilder** graph) override {
        if (!graph) return E_POINTER;
        *graph = nullptr;
        if (!graph_) {
            const HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IGraphBuilder, graph_.PutVoid());
            if (FAILED(hr)) return hr;
        }
        *graph = ComPtr<IGraphBuilder>(graph_).Detach();
        return S_OK;
    }
    STDMETHODIMP SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter** mux,
                                   IFileSinkFilter** sink) override {
        if (mux) *mux = nullptr;
        if (sink) *sink = nullptr;
        return E_NOTIMPL;
    }
    // The filter's own interfaces; its pins and neighbours are not searched.
    STDMETHODIMP FindInterface(const GUID*, IBaseFilter* filter, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!filter) return E_POINTER;
        return SUCCEEDED(filter->QueryInterface(riid, ppv)) ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP RenderStream(const GUID*, IUnknown*, IBaseFilter*, IBaseFilter*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP ControlStream(const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*, WORD,
                               WORD) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP AllocCapFile(LPCOLESTR, DWORDLONG) override { return E_NOTIMPL; }
    STDMETHODIMP CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) override {
        return E_NOTIMPL;
    }

private:
    ~CaptureGraphBuilder() override = default;

    LiveObject live_;
    ComPtr<IGraphBuilder> graph_;
};

}  // namespace

HRESULT CreateCaptureGraphBuilder(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<CaptureGraphBuilder> object(new (std::nothrow) CaptureGraphBuilder);
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(riid, ppv);
}

}  // namespace dvdevenum
