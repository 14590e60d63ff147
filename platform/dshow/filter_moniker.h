// The moniker of one instance key of a filter category (a registered filter or a device):
// binding it to an object creates the class its CLSID value names through COM, binding it to
// storage gives the key's property bag. Its display name has the Windows device-moniker form
// "@device:sw:{category}\instance".
#pragma once

#include "platform/support/simple_moniker.h"

#include <dshow.h>

#include <string>

namespace dvdshow {

class FilterMoniker final : public dvsupport::SimpleMoniker {
public:
    static HRESULT Create(REFGUID category, const std::string& instance, IMoniker** moniker);

    // IMoniker: binding; the rest is a simple moniker's.
    STDMETHODIMP BindToObject(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override;
    STDMETHODIMP BindToStorage(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override;

private:
    FilterMoniker(REFGUID category, std::string instance);
    ~FilterMoniker() override = default;
    std::u16string DisplayName() const override;

    const GUID category_;
    const std::string instance_;
};

}  // namespace dvdshow
