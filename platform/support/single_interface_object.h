// IUnknown for the platform's objects that answer one interface besides IUnknown (and, where
// that interface extends another, the one it extends): the count starts at 1 for the creator,
// and the last Release deletes the object (or, for a pooled object, hands it back).
#pragma once

#include <objbase.h>

#include "platform/support/object_lifetime.h"

namespace dvsupport {

template <class Interface>
class SingleInterfaceObject : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        count_.CheckCall("QueryInterface");
        if (riid == IID_IUnknown || riid == iid_ || (extended_ && riid == *extended_)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return count_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = count_.Release();
        if (left == 0) LastReleased();
        return left;
    }

protected:
    // `library`: the system library of a built-in class's object (object_lifetime.h).
    explicit SingleInterfaceObject(REFIID iid, const IID* extended = nullptr,
                                   const SystemLibrary* library = nullptr)
        : iid_(iid), extended_(extended), count_(this, library) {}
    virtual ~SingleInterfaceObject() = default;

    // What the last Release does. Nothing of the object may be touched after it.
    virtual void LastReleased() { delete this; }
    // For a pooled object that its owner hands out again: the count it goes out with.
    void ResetReferences(ULONG count) { count_.Reset(count); }

private:
    const IID iid_;
    const IID* const extended_;
    ObjectCount count_;
};

}  // namespace dvsupport
