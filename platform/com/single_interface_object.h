// IUnknown for the platform's objects that answer one interface besides IUnknown (and, where
// that interface extends another, the one it extends): the count starts at 1 for the creator,
// and the last Release deletes the object (or, for a pooled object, hands it back).
#pragma once

#include <objbase.h>

#include <atomic>

#include "platform/com/server_tie.h"

namespace dv {

template <class Interface>
class SingleInterfaceObject : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        tie_.Check(this, "QueryInterface");
        if (riid == IID_IUnknown || riid == iid_ || (extended_ && riid == *extended_)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        tie_.Check(this, "AddRef");
        return ++refs_;
    }
    STDMETHODIMP_(ULONG) Release() override {
        tie_.Check(this, "Release");
        const ULONG left = --refs_;
        if (left == 0) LastReleased();
        return left;
    }

protected:
    explicit SingleInterfaceObject(REFIID iid, const IID* extended = nullptr,
                                   CodeHome home = CodeHome::kInprocServer)
        : iid_(iid), extended_(extended), tie_(home) {}
    virtual ~SingleInterfaceObject() = default;

    // What the last Release does. Nothing of the object may be touched after it.
    virtual void LastReleased() { delete this; }
    // For a pooled object that its owner hands out again: the count it goes out with.
    void ResetReferences(ULONG count) { refs_.store(count); }

private:
    const IID iid_;
    const IID* const extended_;
    const ServerTie tie_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace dv
