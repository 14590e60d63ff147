// The class object CoGetClassObject hands out for a built-in class.
#pragma once

#include <dv_com_builtin.h>

#include <atomic>

namespace dv {

class BuiltinClassFactory final : public IClassFactory {
public:
    explicit BuiltinClassFactory(DvCreateFn create) : m_create(create) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // Aggregation goes to the creation function, which accepts or refuses it.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    ~BuiltinClassFactory() = default;  // through Release only

    const DvCreateFn m_create;
    std::atomic<ULONG> m_refs{1};
};

}  // namespace dv
