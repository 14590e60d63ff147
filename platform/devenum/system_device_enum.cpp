#include "platform/support/system_libraries.h"
#include "platform/devenum/system_device_enum.h"

#include "platform/support/single_interface_object.h"
#include "platform/devenum/device_list.h"
#include "platform/devenum/device_moniker.h"
#include "platform/devenum/live_objects.h"
#include "platform/dshow/moniker_enumeration.h"

#include <dshow.h>

#include "common/com_ptr.h"

#include <memory>
#include <new>

namespace dvdevenum {
namespace {

HRESULT EnumerateVideoInputDevices(IEnumMoniker** e) {
    auto monikers = std::make_shared<dvsupport::MonikerEnumerator::Items>();
    for (const DeviceEntry& device : VideoInputDevices()) {
        ComPtr<IMoniker> moniker;
        const HRESULT hr = DeviceMoniker::Create(device, moniker.Put());
        if (FAILED(hr)) return hr;
        monikers->push_back(std::move(moniker));
    }
    if (monikers->empty()) return S_FALSE;
    return dvsupport::MonikerEnumerator::Create(std::move(monikers), e, &dvsupport::kDeviceEnumeratorLibrary);
}

class SystemDeviceEnum final : public dvsupport::SingleInterfaceObject<ICreateDevEnum> {
public:
    SystemDeviceEnum() : SingleInterfaceObject(IID_ICreateDevEnum, nullptr, &dvsupport::kDeviceEnumeratorLibrary) {}

    // An empty or unknown category answers S_FALSE with no enumerator, as documented.
    STDMETHODIMP CreateClassEnumerator(REFCLSID category, IEnumMoniker** e, DWORD) override {
        if (!e) return E_POINTER;
        *e = nullptr;
        if (category == CLSID_VideoInputDeviceCategory) return EnumerateVideoInputDevices(e);
        ComPtr<IEnumMoniker> registered;
        const HRESULT hr = dvdshow::EnumerateCategoryMonikers(category, registered.Put());
        if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
        *e = registered.Detach();
        return S_OK;
    }

private:
    ~SystemDeviceEnum() override = default;

    LiveObject live_;
};

}  // namespace

HRESULT CreateSystemDeviceEnum(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<SystemDeviceEnum> object(new (std::nothrow) SystemDeviceEnum);
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(riid, ppv);
}

}  // namespace dvdevenum
