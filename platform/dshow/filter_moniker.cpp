#include "platform/dshow/filter_moniker.h"

#include "platform/dshow/filter_registry_store.h"
#include "platform/dshow/registry_property_bag.h"
#include "platform/dshow/text_convert.h"

#include <cstring>
#include <new>

namespace dvshow {
namespace {

constexpr HRESULT kReducedToSelf = 0x000401E2;  // MK_S_REDUCED_TO_SELF
constexpr DWORD kNotASystemMoniker = 0;         // MKSYS_NONE

}  // namespace

HRESULT FilterMoniker::Create(REFGUID category, const std::string& instance, IMoniker** moniker) {
    if (!moniker) return E_POINTER;
    *moniker = new (std::nothrow) FilterMoniker(category, instance);
    return *moniker ? S_OK : E_OUTOFMEMORY;
}

FilterMoniker::FilterMoniker(REFGUID category, std::string instance)
    : category_(category), instance_(std::move(instance)) {}

std::u16string FilterMoniker::DisplayName() const {
    return u"@device:sw:" + Utf8ToUtf16(GuidToRegistryString(category_)) + u"\\" +
           Utf8ToUtf16(instance_);
}

STDMETHODIMP FilterMoniker::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMoniker || riid == IID_IPersist ||
        riid == IID_IPersistStream) {
        *ppv = static_cast<IMoniker*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) FilterMoniker::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) FilterMoniker::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP FilterMoniker::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    return E_NOTIMPL;
}
STDMETHODIMP FilterMoniker::IsDirty() { return S_FALSE; }
STDMETHODIMP FilterMoniker::Load(IStream*) { return E_NOTIMPL; }
STDMETHODIMP FilterMoniker::Save(IStream*, BOOL) { return E_NOTIMPL; }
STDMETHODIMP FilterMoniker::GetSizeMax(ULARGE_INTEGER*) { return E_NOTIMPL; }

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
    return RegistryPropertyBag::Create(FilterRegistryStore::InstancePath(category_, instance_),
                                       riid, ppv);
}

STDMETHODIMP FilterMoniker::Reduce(IBindCtx*, DWORD, IMoniker** left, IMoniker** reduced) {
    if (!reduced) return E_POINTER;
    if (left) *left = nullptr;
    AddRef();
    *reduced = this;
    return kReducedToSelf;
}

STDMETHODIMP FilterMoniker::ComposeWith(IMoniker*, BOOL, IMoniker** composite) {
    if (composite) *composite = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FilterMoniker::Enum(BOOL, IEnumMoniker** e) {
    if (!e) return E_POINTER;
    *e = nullptr;  // a simple moniker has no parts
    return S_OK;
}

STDMETHODIMP FilterMoniker::IsEqual(IMoniker* other) {
    if (!other) return E_INVALIDARG;
    LPOLESTR name = nullptr;
    if (FAILED(other->GetDisplayName(nullptr, nullptr, &name)) || !name) return S_FALSE;
    const bool same = DisplayName() == std::u16string(name);
    CoTaskMemFree(name);
    return same ? S_OK : S_FALSE;
}

STDMETHODIMP FilterMoniker::Hash(DWORD* hash) {
    if (!hash) return E_POINTER;
    DWORD value = 2166136261u;  // FNV-1a over the display name's code units
    for (char16_t unit : DisplayName()) value = (value ^ unit) * 16777619u;
    *hash = value;
    return S_OK;
}

STDMETHODIMP FilterMoniker::IsRunning(IBindCtx*, IMoniker*, IMoniker*) { return S_FALSE; }
STDMETHODIMP FilterMoniker::GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) { return E_NOTIMPL; }

STDMETHODIMP FilterMoniker::Inverse(IMoniker** inverse) {
    if (inverse) *inverse = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP FilterMoniker::CommonPrefixWith(IMoniker*, IMoniker** prefix) {
    if (prefix) *prefix = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP FilterMoniker::RelativePathTo(IMoniker*, IMoniker** relative) {
    if (relative) *relative = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FilterMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) {
    if (!name) return E_POINTER;
    const std::u16string text = DisplayName();
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    *name = copy;
    return S_OK;
}

STDMETHODIMP FilterMoniker::ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten,
                                             IMoniker** out) {
    if (eaten) *eaten = 0;
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FilterMoniker::IsSystemMoniker(DWORD* kind) {
    if (!kind) return E_POINTER;
    *kind = kNotASystemMoniker;
    return S_FALSE;
}

}  // namespace dvshow
