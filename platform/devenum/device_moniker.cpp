#include "platform/devenum/device_moniker.h"

#include "platform/devenum/device_property_bag.h"
#include "platform/support/registry_key.h"
#include "platform/support/text_convert.h"

#include "common/com_ptr.h"

#include <new>

namespace dvdevenum {
namespace {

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
    dvsupport::RegistryKey key;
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

}  // namespace dvdevenum
