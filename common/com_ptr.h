// The one holder of a COM interface reference, for modules, platform and tests on both builds:
// it carries exactly one reference and gives it back when it goes, so every exit of a function
// releases what it obtained without repeating the release sequence.
#pragma once

#include <objbase.h>

#include <utility>

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over one reference the caller already holds (a fresh creation, an out parameter).
    explicit ComPtr(T* adopted) : p_(adopted) {}
    static ComPtr Adopt(T* adopted) { return ComPtr(adopted); }
    // Takes a reference of its own on a borrowed pointer.
    static ComPtr Share(T* borrowed) {
        if (borrowed) borrowed->AddRef();
        return ComPtr(borrowed);
    }
    ~ComPtr() { Reset(); }

    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(other.Detach()) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // For an out parameter: drops the current reference, then takes the one the callee adds.
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    void Reset() {
        if (T* old = std::exchange(p_, nullptr)) old->Release();
    }
    // Hands the reference to the caller (an out parameter of a COM method).
    T* Detach() { return std::exchange(p_, nullptr); }

    template <class U>
    HRESULT QueryInto(REFIID iid, ComPtr<U>* out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(iid, out->PutVoid());
    }
    template <class U>
    ComPtr<U> Query(REFIID iid) const {
        ComPtr<U> out;
        if (p_) p_->QueryInterface(iid, out.PutVoid());
        return out;
    }

private:
    T* p_ = nullptr;
};

// The object's identity: its IUnknown pointer, which COM guarantees is the same for every
// interface of one object. Null for a null pointer.
inline IUnknown* CanonicalUnknown(IUnknown* object) {
    if (!object) return nullptr;
    IUnknown* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))) || !unknown)
        return object;
    unknown->Release();  // the caller's own reference keeps the object alive
    return unknown;
}

inline bool SameObject(IUnknown* a, IUnknown* b) { return CanonicalUnknown(a) == CanonicalUnknown(b); }
