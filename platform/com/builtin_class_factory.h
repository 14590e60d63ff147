// The class object of a class the platform creates itself, whether the platform library or one
// of its own servers beside it holds the class.
#pragma once

#include <dv_com_builtin.h>

#include <new>

#include "platform/support/single_interface_object.h"

namespace dvcom {

class BuiltinClassFactory final : public dvsupport::SingleInterfaceObject<IClassFactory> {
public:
    BuiltinClassFactory(DvCreateFn create, const dvsupport::SystemLibrary* library)
        : dvsupport::SingleInterfaceObject<IClassFactory>(IID_IClassFactory, nullptr, library), m_create(create) {}

    // Aggregation goes to the creation function, which accepts or refuses it.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return m_create(outer, riid, ppv);
    }
    // Only CoFreeUnusedLibraries heeds a lock, and the platform's servers never answer that they
    // can unload; the last CoUninitialize lets them go whatever the locks.
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    const DvCreateFn m_create;
};

// The class object for `create`, as DllGetClassObject hands it out; `library` is the system
// library of a platform class, null for a class of a server module.
inline HRESULT BuiltinClassObject(DvCreateFn create, REFIID riid, void** ppv,
                                  const dvsupport::SystemLibrary* library = nullptr) {
    auto* factory = new (std::nothrow) BuiltinClassFactory(create, library);
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

}  // namespace dvcom
