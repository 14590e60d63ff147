// IUnknown for the platform's objects that answer one interface besides IUnknown (and, where
// that interface extends another, the one it extends): the count starts at 1 for the creator,
// and the last Release deletes the object.
#pragma once

#include <objbase.h>

#include <atomic>

namespace dvsupport {

template <class Interface>
class SingleInterfaceObject : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == iid_ || (extended_ && riid == *extended_)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    explicit SingleInterfaceObject(REFIID iid, const IID* extended = nullptr) : iid_(iid), extended_(extended) {}
    virtual ~SingleInterfaceObject() = default;

private:
    const IID iid_;
    const IID* const extended_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace dvsupport
