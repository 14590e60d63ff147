// CClassFactory: the class object for one CFactoryTemplate. Factories count as live objects
// of the module, and LockServer keeps the module loaded with none alive.
#pragma once

#include "baseclasses/factory_template.h"

#include <atomic>

class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // Aggregation needs IID_IUnknown; an object whose construction left a failure in its
    // HRESULT is destroyed and the failure returned.
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** pv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    static BOOL IsLocked() { return m_cLocked.load() > 0; }

private:
    std::atomic<LONG> m_cRef{0};
    const CFactoryTemplate* const m_pTemplate;
    static std::atomic<LONG> m_cLocked;
};
