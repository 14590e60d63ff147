// The property bag of a registered filter or device (IMoniker::BindToStorage): its instance
// key's values read and written as VARIANTs. REG_SZ is VT_BSTR, REG_DWORD VT_I4 (or VT_UI4
// when asked for), REG_BINARY a one-dimensional VT_UI1 array.
#pragma once

#include <dshow.h>

#include <atomic>
#include <string>

#include "platform/support/single_interface_object.h"
#include "platform/support/system_libraries.h"

namespace dvsupport {

class RegistryPropertyBag final : public dvsupport::SingleInterfaceObject<IPropertyBag> {
public:
    // `keyPath` is below HKEY_CLASSES_ROOT.
    static HRESULT Create(const std::string& keyPath, REFIID riid, void** ppv);

    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override;

private:
    explicit RegistryPropertyBag(std::string keyPath)
        : SingleInterfaceObject(IID_IPropertyBag, nullptr, &dvsupport::kFilterGraphLibrary),
          keyPath_(std::move(keyPath)) {}
    ~RegistryPropertyBag() = default;

    const std::string keyPath_;
};

}  // namespace dvsupport
