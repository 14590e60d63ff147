#include "platform/support/system_libraries.h"
#include "platform/dshow/moniker_enumeration.h"

#include "platform/dshow/filter_moniker.h"

#include <cstring>
#include <memory>

namespace dvdshow {

HRESULT RegFilterEnumTraits::HandOut(const Item& item, Element* element) {
    const size_t nameBytes = (item.name.size() + 1) * sizeof(WCHAR);
    auto* record = static_cast<REGFILTER*>(CoTaskMemAlloc(sizeof(REGFILTER) + nameBytes));
    if (!record) return E_OUTOFMEMORY;
    record->Clsid = item.clsid;
    record->Name = reinterpret_cast<LPWSTR>(record + 1);
    std::memcpy(record->Name, item.name.c_str(), nameBytes);
    *element = record;
    return S_OK;
}

HRESULT CreateMonikerEnumerator(const std::vector<FilterInstance>& filters, IEnumMoniker** e) {
    if (!e) return E_POINTER;
    *e = nullptr;
    auto monikers = std::make_shared<dvsupport::MonikerEnumerator::Items>();
    for (const FilterInstance& filter : filters) {
        ComPtr<IMoniker> moniker;
        const HRESULT hr = FilterMoniker::Create(filter.category, filter.instance, moniker.Put());
        if (FAILED(hr)) return hr;
        monikers->push_back(std::move(moniker));
    }
    const bool empty = monikers->empty();
    const HRESULT hr = dvsupport::MonikerEnumerator::Create(std::move(monikers), e, &dvsupport::kFilterGraphLibrary);
    if (FAILED(hr)) return hr;
    return empty ? S_FALSE : S_OK;
}

HRESULT EnumerateCategoryMonikers(REFGUID category, IEnumMoniker** e) {
    return CreateMonikerEnumerator(FilterRegistryStore::ReadCategory(category), e);
}

}  // namespace dvdshow
