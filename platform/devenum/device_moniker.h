// The moniker of one video capture device. Binding it to storage gives the device's property
// bag; binding it to an object creates the device's filter by the bag's CLSID and hands the
// filter the bag (IPersistPropertyBag::Load), so the filter knows which device it drives.
// Its display name has the device-moniker form "@device:pnp:<DevicePath>".
#pragma once

#include "platform/support/system_libraries.h"
#include "platform/devenum/device_list.h"
#include "platform/devenum/live_objects.h"
#include "platform/support/simple_moniker.h"

#include <dshow.h>

#include <string>

namespace dvdevenum {

class DeviceMoniker final : public dvsupport::SimpleMoniker {
public:
    static HRESULT Create(const DeviceEntry& device, IMoniker** moniker);

    // IMoniker: binding; the rest is a simple moniker's.
    STDMETHODIMP BindToObject(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override;
    STDMETHODIMP BindToStorage(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override;

private:
    explicit DeviceMoniker(DeviceEntry device)
        : SimpleMoniker(dvsupport::kDeviceEnumeratorLibrary), device_(std::move(device)) {}
    ~DeviceMoniker() override = default;
    // A staged device whose Present value is 0 has gone since it was listed.
    bool StillPresent() const;
    std::u16string DisplayName() const override;

    LiveObject live_;
    const DeviceEntry device_;
};

}  // namespace dvdevenum
