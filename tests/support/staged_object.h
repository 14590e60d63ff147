// The COM side of a test's staged object: its reference count and its QueryInterface over the
// interfaces it names, so that a staged class holds only what it stages.
#pragma once

#include <objbase.h>

#include <atomic>
#include <initializer_list>

namespace dvtest {

template <class Interface>
class StagedObject : public Interface {
public:
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~StagedObject() = default;
    // The object for `iid` when it is IUnknown or one of `iids`.
    HRESULT AnswerFor(REFIID iid, std::initializer_list<const IID*> iids, void** ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        bool known = iid == IID_IUnknown;
        for (const IID* one : iids) known = known || iid == *one;
        if (!known) return E_NOINTERFACE;
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace dvtest
