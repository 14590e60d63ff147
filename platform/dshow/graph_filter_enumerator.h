// IEnumFilters over a graph's filters. The enumerator keeps the graph alive and notices when
// filters were added or removed since it last synchronised: Next and Skip then answer
// VFW_E_ENUM_OUT_OF_SYNC, as documented, until Reset takes a fresh list.
#pragma once

#include "common/com_ptr.h"

#include <dshow.h>

#include <atomic>
#include <vector>

#include "platform/support/single_interface_object.h"

namespace dvdshow {

// What the enumerator needs of its graph.
class FilterListSource {
public:
    virtual unsigned FilterListVersion() = 0;
    virtual std::vector<ComPtr<IBaseFilter>> FilterListSnapshot() = 0;

protected:
    ~FilterListSource() = default;
};

class GraphFilterEnumerator final : public dvsupport::SingleInterfaceObject<IEnumFilters> {
public:
    // `graph` is the graph object (a reference is kept); `source` belongs to it.
    static HRESULT Create(IUnknown* graph, FilterListSource* source, IEnumFilters** e);

    STDMETHODIMP Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumFilters** clone) override;

private:
    GraphFilterEnumerator(IUnknown* graph, FilterListSource* source);
    ~GraphFilterEnumerator() = default;
    bool InSync() { return source_->FilterListVersion() == version_; }

    ComPtr<IUnknown> graph_;
    FilterListSource* const source_;
    std::vector<ComPtr<IBaseFilter>> filters_;
    unsigned version_ = 0;
    size_t position_ = 0;
};

}  // namespace dvdshow
