#include "platform/support/system_libraries.h"
#include "platform/dshow/filter_moniker.h"

#include "platform/dshow/filter_registry_store.h"
#include "platform/support/registry_property_bag.h"
#include "platform/support/text_convert.h"

#include <new>

namespace dvdshow {
HRESULT FilterMoniker::Create(REFGUID category, const std::string& instance, IMoniker** moniker) {
    if (!moniker) return E_POINTER;
    *moniker = new (std::nothrow) FilterMoniker(category, instance);
    return *moniker ? S_OK : E_OUTOFMEMORY;
}

FilterMoniker::FilterMoniker(REFGUID category, std::string instance)
    : SimpleMoniker(dvsupport::kFilterGraphLibrary), category_(category), instance_(std::move(instance)) {}

std::u16string FilterMoniker::DisplayName() const {
    return u"@device:sw:" + dvsupport::Utf8ToUtf16(dvsupport::GuidRegistryString(category_)) + u"\\" +
           dvsupport::Utf8ToUtf16(instance_);
}

STDMETHODIMP FilterMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    FilterInstance filter;
    const HRESULT hr = FilterRegistryStore::Read(category_, instance_, &filter);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(filter.clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
}

STDMETHODIMP FilterMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IPropertyBag) return E_NOINTERFACE;
    return dvsupport::RegistryPropertyBag::Create(FilterRegistryStore::InstancePath(category_, instance_),
                                       riid, ppv);
}

}  // namespace dvdshow
