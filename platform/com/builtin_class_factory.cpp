#include "platform/com/builtin_class_factory.h"

namespace dv {

STDMETHODIMP BuiltinClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) BuiltinClassFactory::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) BuiltinClassFactory::Release() {
    ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
}

STDMETHODIMP BuiltinClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return m_create(outer, riid, ppv);
}

// The platform library is never unloaded, so there is nothing to keep loaded.
STDMETHODIMP BuiltinClassFactory::LockServer(BOOL) { return S_OK; }

}  // namespace dv
