// The property bag of a registered filter or device (IMoniker::BindToStorage): its instance
// key's values read and written as VARIANTs. REG_SZ is VT_BSTR, REG_DWORD VT_I4 (or VT_UI4
// when asked for), REG_BINARY a one-dimensional VT_UI1 array.
#pragma once

#include <dshow.h>

#include <atomic>
#include <string>

namespace dvsupport {

class RegistryPropertyBag final : public IPropertyBag {
public:
    // `keyPath` is below HKEY_CLASSES_ROOT.
    static HRESULT Create(const std::string& keyPath, REFIID riid, void** ppv);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override;

private:
    explicit RegistryPropertyBag(std::string keyPath) : keyPath_(std::move(keyPath)) {}
    ~RegistryPropertyBag() = default;

    std::atomic<ULONG> refs_{1};
    const std::string keyPath_;
};

}  // namespace dvsupport
