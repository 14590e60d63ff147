#include "platform/devenum/device_moniker.h"

#include "platform/devenum/device_property_bag.h"
#include "platform/dshow/registry_key.h"
#include "platform/dshow/text_convert.h"

#include "common/com_ptr.h"

#include <new>

namespace dvdev {
namespace {

constexpr HRESULT kReducedToSelf = 0x000401E2;  // MK_S_REDUCED_TO_SELF
constexpr DWORD kNotASystemMoniker = 0;         // MKSYS_NONE
constexpr DWORD kErrorDeviceNotConnected = 1167;

HRESULT ReadString(IPropertyBag* bag, const char16_t* name, std::u16string* text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    const HRESULT hr = bag->Read(name, &value, nullptr);
    if (FAILED(hr)) return hr;
    if (value.vt != VT_BSTR || !value.bstrVal) {
        VariantClear(&value);
        return E_FAIL;
    }
    *text = value.bstrVal;
    VariantClear(&value);
    return S_OK;
}

}  // namespace

HRESULT DeviceMoniker::Create(const DeviceEntry& device, IMoniker** moniker) {
    if (!moniker) return E_POINTER;
    *moniker = new (std::nothrow) DeviceMoniker(device);
    return *moniker ? S_OK : E_OUTOFMEMORY;
}

bool DeviceMoniker::StillPresent() const {
    if (!device_.staged) return true;
    dvshow::RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, VideoInputInstancePath(device_.instance)) != ERROR_SUCCESS) {
        return false;
    }
    DWORD present = 1;
    key.ReadDword("Present", &present);
    return present != 0;
}

std::u16string DeviceMoniker::DisplayName() const {
    return u"@device:pnp:" + DefaultDevicePath(device_.instance);
}

STDMETHODIMP DeviceMoniker::QueryInterface(REFIID riid, void** ppv) {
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

STDMETHODIMP_(ULONG) DeviceMoniker::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) DeviceMoniker::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP DeviceMoniker::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    return E_NOTIMPL;
}
STDMETHODIMP DeviceMoniker::IsDirty() { return S_FALSE; }
STDMETHODIMP DeviceMoniker::Load(IStream*) { return E_NOTIMPL; }
STDMETHODIMP DeviceMoniker::Save(IStream*, BOOL) { return E_NOTIMPL; }
STDMETHODIMP DeviceMoniker::GetSizeMax(ULARGE_INTEGER*) { return E_NOTIMPL; }

STDMETHODIMP DeviceMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!StillPresent()) return HRESULT_FROM_WIN32(kErrorDeviceNotConnected);
    ComPtr<IPropertyBag> bag;
    HRESULT hr = DevicePropertyBag::Create(device_, IID_IPropertyBag, bag.PutVoid());
    if (FAILED(hr)) return hr;
    std::u16string clsidText;
    hr = ReadString(bag.Get(), u"CLSID", &clsidText);
    if (FAILED(hr)) return hr;
    CLSID clsid;
    hr = CLSIDFromString(clsidText.c_str(), &clsid);
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> object;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid());
    if (FAILED(hr)) return hr;
    if (auto persist = object.Query<IPersistPropertyBag>(IID_IPersistPropertyBag)) {
        hr = persist->Load(bag.Get(), nullptr);
        if (FAILED(hr)) return hr;
    }
    return object->QueryInterface(riid, ppv);
}

STDMETHODIMP DeviceMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IPropertyBag) return E_NOINTERFACE;
    if (!StillPresent()) return HRESULT_FROM_WIN32(kErrorDeviceNotConnected);
    return DevicePropertyBag::Create(device_, riid, ppv);
}

STDMETHODIMP DeviceMoniker::Reduce(IBindCtx*, DWORD, IMoniker** left, IMoniker** reduced) {
    if (!reduced) return E_POINTER;
    if (left) *left = nullptr;
    AddRef();
    *reduced = this;
    return kReducedToSelf;
}

STDMETHODIMP DeviceMoniker::ComposeWith(IMoniker*, BOOL, IMoniker** composite) {
    if (composite) *composite = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP DeviceMoniker::Enum(BOOL, IEnumMoniker** e) {
    if (!e) return E_POINTER;
    *e = nullptr;  // a simple moniker has no parts
    return S_OK;
}

STDMETHODIMP DeviceMoniker::IsEqual(IMoniker* other) {
    if (!other) return E_INVALIDARG;
    LPOLESTR name = nullptr;
    if (FAILED(other->GetDisplayName(nullptr, nullptr, &name)) || !name) return S_FALSE;
    const bool same = DisplayName() == std::u16string(name);
    CoTaskMemFree(name);
    return same ? S_OK : S_FALSE;
}

STDMETHODIMP DeviceMoniker::Hash(DWORD* hash) {
    if (!hash) return E_POINTER;
    DWORD value = 2166136261u;  // FNV-1a over the display name's code units
    for (char16_t unit : DisplayName()) value = (value ^ unit) * 16777619u;
    *hash = value;
    return S_OK;
}

STDMETHODIMP DeviceMoniker::IsRunning(IBindCtx*, IMoniker*, IMoniker*) { return S_FALSE; }
STDMETHODIMP DeviceMoniker::GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) {
    return E_NOTIMPL;
}

STDMETHODIMP DeviceMoniker::Inverse(IMoniker** inverse) {
    if (inverse) *inverse = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP DeviceMoniker::CommonPrefixWith(IMoniker*, IMoniker** prefix) {
    if (prefix) *prefix = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP DeviceMoniker::RelativePathTo(IMoniker*, IMoniker** relative) {
    if (relative) *relative = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP DeviceMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) {
    if (!name) return E_POINTER;
    *name = dvshow::AllocTaskString(DisplayName());
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP DeviceMoniker::ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten,
                                             IMoniker** out) {
    if (eaten) *eaten = 0;
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP DeviceMoniker::IsSystemMoniker(DWORD* kind) {
    if (!kind) return E_POINTER;
    *kind = kNotASystemMoniker;
    return S_FALSE;
}

}  // namespace dvdev
