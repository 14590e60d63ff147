#include "platform/support/system_libraries.h"
#include "platform/dvcam/camcorder_filter.h"

#include "common/com_ptr.h"
#include "platform/support/snapshot_enumerator.h"
#include "platform/dvcam/deck_state_file.h"

#include <dv_devices.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

EXTERN_C const CLSID CLSID_DvSimulatedCamcorder = {
    0x90A6C857, 0x5FB3, 0x4C3E, {0xB6, 0x0A, 0x9A, 0x09, 0xA3, 0x7B, 0x1B, 0xA6}};

namespace dvcam {
namespace {

struct PinEnumTraits {
    using Item = ComPtr<IPin>;
    using Element = IPin*;
    static const IID& Iid() { return IID_IEnumPins; }
    static HRESULT HandOut(const Item& item, Element* element) {
        *element = item.Get();
        (*element)->AddRef();
        return S_OK;
    }
};
using PinEnumerator = dvsupport::SnapshotEnumerator<IEnumPins, PinEnumTraits>;

// A DWORD property of the device, or `fallback` when the bag has none.
DWORD ReadDword(IPropertyBag* bag, const char16_t* name, DWORD fallback) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    if (FAILED(bag->Read(name, &value, nullptr))) return fallback;
    const DWORD read = (value.vt == VT_I4 || value.vt == VT_UI4) ? value.ulVal : fallback;
    VariantClear(&value);
    return read;
}

}  // namespace

HRESULT CamcorderFilter::Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<CamcorderFilter> filter(new (std::nothrow) CamcorderFilter);
    if (!filter) return E_OUTOFMEMORY;
    return filter->QueryInterface(riid, ppv);
}

template <class Interface>
IUnknown* CamcorderFilter::DeckInterface(CamcorderFilter* filter) {
    std::lock_guard<std::mutex> guard(filter->lock_);
    return filter->deckControl_ ? static_cast<Interface*>(filter) : nullptr;
}

const dvsupport::InterfaceRow<CamcorderFilter> CamcorderFilter::kInterfaces[7] = {
    {&IID_IBaseFilter, &dvsupport::AsInterface<CamcorderFilter, IBaseFilter>},
    {&IID_IMediaFilter, &dvsupport::AsInterface<CamcorderFilter, IBaseFilter>},
    {&IID_IPersist, &dvsupport::AsInterface<CamcorderFilter, IBaseFilter>},
    {&IID_IPersistPropertyBag, &dvsupport::AsInterface<CamcorderFilter, IPersistPropertyBag>},
    {&IID_IAMTimecodeReader, &dvsupport::AsInterface<CamcorderFilter, IAMTimecodeReader>},
    {&IID_IAMExtDevice, &CamcorderFilter::DeckInterface<IAMExtDevice>},
    {&IID_IAMExtTransport, &CamcorderFilter::DeckInterface<IAMExtTransport>},
};

std::shared_ptr<Deck> CamcorderFilter::DeckOf() {
    std::lock_guard<std::mutex> guard(lock_);
    return deck_;
}

STDMETHODIMP CamcorderFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_DvSimulatedCamcorder;
    return S_OK;
}

STDMETHODIMP CamcorderFilter::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    state_ = State_Stopped;
    return S_OK;
}

STDMETHODIMP CamcorderFilter::Pause() {
    std::lock_guard<std::mutex> guard(lock_);
    state_ = State_Paused;
    return S_OK;
}

STDMETHODIMP CamcorderFilter::Run(REFERENCE_TIME) {
    std::lock_guard<std::mutex> guard(lock_);
    state_ = State_Running;
    return S_OK;
}

STDMETHODIMP CamcorderFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *state = state_;
    return S_OK;
}

STDMETHODIMP CamcorderFilter::SetSyncSource(IReferenceClock* clock) {
    ComPtr<IReferenceClock> previous;
    std::lock_guard<std::mutex> guard(lock_);
    previous = std::exchange(clock_, ComPtr<IReferenceClock>::Share(clock));
    return S_OK;
}

STDMETHODIMP CamcorderFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *clock = ComPtr<IReferenceClock>(clock_).Detach();
    return S_OK;
}

STDMETHODIMP CamcorderFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    return PinEnumerator::Create(std::make_shared<PinEnumerator::Items>(), pins, &dvsupport::kDvCameraLibrary);
}

STDMETHODIMP CamcorderFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CamcorderFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    std::memset(info, 0, sizeof *info);
    const size_t units = std::min(name_.size(), size_t(MAX_FILTER_NAME - 1));
    std::memcpy(info->achName, name_.data(), units * sizeof(WCHAR));
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
}

STDMETHODIMP CamcorderFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    std::lock_guard<std::mutex> guard(lock_);
    graph_ = graph;
    name_ = name ? name : u"";
    return S_OK;
}

STDMETHODIMP CamcorderFilter::QueryVendorInfo(LPWSTR* vendorInfo) {
    if (vendorInfo) *vendorInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CamcorderFilter::InitNew() { return S_OK; }

// The device's identity names its deck; its staged values shape the camcorder.
STDMETHODIMP CamcorderFilter::Load(IPropertyBag* bag, IErrorLog*) {
    if (!bag) return E_POINTER;
    VARIANT path;
    VariantInit(&path);
    path.vt = VT_BSTR;
    HRESULT hr = bag->Read(u"DevicePath", &path, nullptr);
    if (FAILED(hr)) return hr;
    if (path.vt != VT_BSTR || !path.bstrVal) {
        VariantClear(&path);
        return E_FAIL;
    }
    const std::u16string devicePath = path.bstrVal;
    VariantClear(&path);

    DeckSettings settings;
    settings.tapeFrames = ReadDword(bag, u"TapeFrames", kDefaultTapeFrames);
    settings.cassette = ReadDword(bag, u"Cassette", 1) != 0;
    const bool deckControl = ReadDword(bag, u"DeckControl", 1) != 0;
    std::shared_ptr<Deck> deck = Deck::Open(DeckStatePath(devicePath), settings);

    std::lock_guard<std::mutex> guard(lock_);
    if (deck_) return E_UNEXPECTED;  // a filter stands for one device for its whole life
    devicePath_ = devicePath;
    deckControl_ = deckControl;
    deck_ = std::move(deck);
    return S_OK;
}

STDMETHODIMP CamcorderFilter::Save(IPropertyBag*, BOOL, BOOL) { return E_NOTIMPL; }

}  // namespace dvcam
