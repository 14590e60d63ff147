#include "platform/support/simple_moniker.h"

#include "platform/support/text_convert.h"

namespace dvsupport {
namespace {

constexpr HRESULT kReducedToSelf = 0x000401E2;  // MK_S_REDUCED_TO_SELF
constexpr DWORD kNotASystemMoniker = 0;         // MKSYS_NONE

}  // namespace

const dvsupport::InterfaceRow<SimpleMoniker> SimpleMoniker::kInterfaces[3] = {
    {&IID_IMoniker, &dvsupport::AsInterface<SimpleMoniker, IMoniker>},
    {&IID_IPersistStream, &dvsupport::AsInterface<SimpleMoniker, IMoniker>},
    {&IID_IPersist, &dvsupport::AsInterface<SimpleMoniker, IMoniker>},
};

STDMETHODIMP SimpleMoniker::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    return E_NOTIMPL;
}
STDMETHODIMP SimpleMoniker::IsDirty() { return S_FALSE; }
STDMETHODIMP SimpleMoniker::Load(IStream*) { return E_NOTIMPL; }
STDMETHODIMP SimpleMoniker::Save(IStream*, BOOL) { return E_NOTIMPL; }
STDMETHODIMP SimpleMoniker::GetSizeMax(ULARGE_INTEGER*) { return E_NOTIMPL; }

STDMETHODIMP SimpleMoniker::Reduce(IBindCtx*, DWORD, IMoniker** left, IMoniker** reduced) {
    if (!reduced) return E_POINTER;
    if (left) *left = nullptr;
    AddRef();
    *reduced = this;
    return kReducedToSelf;
}

STDMETHODIMP SimpleMoniker::ComposeWith(IMoniker*, BOOL, IMoniker** composite) {
    if (composite) *composite = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP SimpleMoniker::Enum(BOOL, IEnumMoniker** e) {
    if (!e) return E_POINTER;
    *e = nullptr;  // a simple moniker has no parts
    return S_OK;
}

STDMETHODIMP SimpleMoniker::IsEqual(IMoniker* other) {
    if (!other) return E_INVALIDARG;
    LPOLESTR name = nullptr;
    if (FAILED(other->GetDisplayName(nullptr, nullptr, &name)) || !name) return S_FALSE;
    const bool same = DisplayName() == std::u16string(name);
    CoTaskMemFree(name);
    return same ? S_OK : S_FALSE;
}

STDMETHODIMP SimpleMoniker::Hash(DWORD* hash) {
    if (!hash) return E_POINTER;
    DWORD value = 2166136261u;  // FNV-1a over the display name's code units
    for (char16_t unit : DisplayName()) value = (value ^ unit) * 16777619u;
    *hash = value;
    return S_OK;
}

STDMETHODIMP SimpleMoniker::IsRunning(IBindCtx*, IMoniker*, IMoniker*) { return S_FALSE; }
STDMETHODIMP SimpleMoniker::GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) { return E_NOTIMPL; }

STDMETHODIMP SimpleMoniker::Inverse(IMoniker** inverse) {
    if (inverse) *inverse = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP SimpleMoniker::CommonPrefixWith(IMoniker*, IMoniker** prefix) {
    if (prefix) *prefix = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP SimpleMoniker::RelativePathTo(IMoniker*, IMoniker** relative) {
    if (relative) *relative = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP SimpleMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) {
    if (!name) return E_POINTER;
    *name = AllocTaskString(DisplayName());
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP SimpleMoniker::ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten,
                                             IMoniker** out) {
    if (eaten) *eaten = 0;
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP SimpleMoniker::IsSystemMoniker(DWORD* kind) {
    if (!kind) return E_POINTER;
    *kind = kNotASystemMoniker;
    return S_FALSE;
}

}  // namespace dvsupport
