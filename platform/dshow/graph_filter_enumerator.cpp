#include "platform/support/system_libraries.h"
#include "platform/dshow/graph_filter_enumerator.h"

#include <new>

namespace dvdshow {

HRESULT GraphFilterEnumerator::Create(IUnknown* graph, FilterListSource* source, IEnumFilters** e) {
    if (!e) return E_POINTER;
    auto* enumerator = new (std::nothrow) GraphFilterEnumerator(graph, source);
    *e = enumerator;
    if (!enumerator) return E_OUTOFMEMORY;
    // The count already starts at 1, which is the caller's reference, so only the snapshot has to
    // be filled.
    enumerator->Reset();
    return S_OK;
}

GraphFilterEnumerator::GraphFilterEnumerator(IUnknown* graph, FilterListSource* source)
    : SingleInterfaceObject(IID_IEnumFilters, nullptr, &dvsupport::kFilterGraphLibrary),
      graph_(ComPtr<IUnknown>::Share(graph)),
      source_(source) {}

STDMETHODIMP GraphFilterEnumerator::Next(ULONG count, IBaseFilter** filters, ULONG* fetched) {
    if (!filters) return E_POINTER;
    // A caller asking for one filter can tell the outcome from S_OK or S_FALSE; for more, a
    // partial result needs the count.
    if (count > 1 && !fetched) return E_INVALIDARG;
    if (fetched) *fetched = 0;
    if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG done = 0;
    // Each filter is handed out with its own reference, which the caller releases. With three
    // filters and position 2, asking for five returns one filter and S_FALSE.
    while (done < count && position_ < filters_.size())
        filters[done++] = ComPtr<IBaseFilter>(filters_[position_++]).Detach();
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
}

STDMETHODIMP GraphFilterEnumerator::Skip(ULONG count) {
    if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    const size_t left = filters_.size() - position_;
    // Comparing with what is left, rather than adding first, avoids overflow for a huge count and
    // keeps the position within the list.
    if (count > left) {
        position_ = filters_.size();
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

STDMETHODIMP GraphFilterEnumerator::Reset() {
    // The version is read before the list: a change between the two calls then shows up as out of
    // sync instead of passing unnoticed.
    version_ = source_->FilterListVersion();
    filters_ = source_->FilterListSnapshot();
    position_ = 0;
    return S_OK;
}

STDMETHODIMP GraphFilterEnumerator::Clone(IEnumFilters** clone) {
    if (!clone) return E_POINTER;
    auto* copy = new (std::nothrow) GraphFilterEnumerator(graph_.Get(), source_);
    *clone = copy;
    if (!copy) return E_OUTOFMEMORY;
    // The snapshot is copied rather than retaken, so the clone continues at the same position, and
    // a stale enumerator gives an equally stale clone.
    copy->filters_ = filters_;
    copy->version_ = version_;
    copy->position_ = position_;
    return S_OK;
}

}  // namespace dvdshow
