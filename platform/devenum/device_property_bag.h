// The property bag of one video capture device (IMoniker::BindToStorage): a staged device's
// instance key, or the built-in camcorder's fixed values. Both answer DevicePath.
#pragma once

#include "platform/devenum/device_list.h"
#include "platform/devenum/live_objects.h"

#include <dshow.h>

#include "common/com_ptr.h"

#include <atomic>

#include "platform/support/single_interface_object.h"

namespace dvdevenum {

class DevicePropertyBag final : public dvsupport::SingleInterfaceObject<IPropertyBag> {
public:
    static HRESULT Create(const DeviceEntry& device, REFIID riid, void** ppv);

    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override;

private:
    DevicePropertyBag(DeviceEntry device, ComPtr<IPropertyBag> staged);
    ~DevicePropertyBag() = default;
    HRESULT ReadBuiltin(const std::u16string& name, VARIANT* value) const;

    LiveObject live_;
    const DeviceEntry device_;
    const ComPtr<IPropertyBag> staged_;  // the instance key's bag; null for the built-in device
};

// A string property as a VARIANT of the type the caller asked for (VT_EMPTY or VT_BSTR).
HRESULT StringToVariant(const std::u16string& text, VARIANT* value);

}  // namespace dvdevenum
