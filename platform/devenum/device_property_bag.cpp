#include "platform/support/system_libraries.h"
#include "platform/devenum/device_property_bag.h"

#include "platform/support/registry_property_bag.h"
#include "platform/support/string_conversion.h"

#include <dv_devices.h>

#include <new>

namespace dvdevenum {
namespace {

constexpr HRESULT kTypeMismatch = HRESULT(0x80020005);  // DISP_E_TYPEMISMATCH

}  // namespace

HRESULT StringToVariant(const std::u16string& text, VARIANT* value) {
    if (value->vt != VT_EMPTY && value->vt != VT_BSTR) return kTypeMismatch;
    BSTR copy = SysAllocString(text.c_str());
    if (!copy) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = copy;
    return S_OK;
}

HRESULT DevicePropertyBag::Create(const DeviceEntry& device, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ComPtr<IPropertyBag> staged;
    if (device.staged) {
        const HRESULT hr = dvsupport::RegistryPropertyBag::Create(
            VideoInputInstancePath(device.instance), IID_IPropertyBag, staged.PutVoid());
        if (FAILED(hr)) return hr;
    }
    ComPtr<DevicePropertyBag> bag(new (std::nothrow) DevicePropertyBag(device, std::move(staged)));
    if (!bag) return E_OUTOFMEMORY;
    return bag->QueryInterface(riid, ppv);
}

DevicePropertyBag::DevicePropertyBag(DeviceEntry device, ComPtr<IPropertyBag> staged)
    : SingleInterfaceObject(IID_IPropertyBag, nullptr, &dvsupport::kDeviceEnumeratorLibrary),
      device_(std::move(device)),
      staged_(std::move(staged)) {}

HRESULT DevicePropertyBag::ReadBuiltin(const std::u16string& name, VARIANT* value) const {
    if (name == u"FriendlyName") return StringToVariant(kBuiltinFriendlyName, value);
    if (name == u"CLSID")
        return StringToVariant(dvsupport::Utf8ToUtf16(DV_SIMULATED_CAMCORDER_CLSID), value);
    if (name == u"DevicePath") return StringToVariant(DefaultDevicePath(device_.instance), value);
    return E_INVALIDARG;  // a property the bag does not hold
}

STDMETHODIMP DevicePropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) {
    if (!name || !value) return E_POINTER;
    if (!staged_) return ReadBuiltin(name, value);
    const HRESULT hr = staged_->Read(name, value, log);
    if (hr == E_INVALIDARG && std::u16string(name) == u"DevicePath") {
        return StringToVariant(DefaultDevicePath(device_.instance), value);
    }
    return hr;
}

// The built-in device's values are the driver's own and cannot be changed.
STDMETHODIMP DevicePropertyBag::Write(LPCOLESTR name, VARIANT* value) {
    if (!name || !value) return E_POINTER;
    if (!staged_) return E_ACCESSDENIED;
    return staged_->Write(name, value);
}

}  // namespace dvdevenum
