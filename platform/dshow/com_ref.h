// A small owning holder for one COM interface reference: the reference it holds is released
// when the holder goes, so early returns never leak.
#pragma once

#include <objbase.h>

#include <utility>

namespace dvshow {

template <typename T>
class ComRef {
public:
    ComRef() = default;
    // Adopts a reference the caller already owns (a fresh creation, an out parameter).
    static ComRef Adopt(T* raw) {
        ComRef ref;
        ref.ptr_ = raw;
        return ref;
    }
    // Takes a reference of its own on a borrowed pointer.
    static ComRef Share(T* raw) {
        if (raw) raw->AddRef();
        return Adopt(raw);
    }
    ComRef(const ComRef& other) : ptr_(other.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    ComRef(ComRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComRef() { Reset(); }

    void Reset() {
        if (T* old = std::exchange(ptr_, nullptr)) old->Release();
    }
    // Gives the reference to the caller (an out parameter of a COM method).
    T* Detach() { return std::exchange(ptr_, nullptr); }
    // For out parameters: drops what is held and exposes the slot.
    T** Receive() {
        Reset();
        return &ptr_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    template <typename U>
    ComRef<U> Query(REFIID iid) const {
        ComRef<U> out;
        if (ptr_) ptr_->QueryInterface(iid, out.ReceiveVoid());
        return out;
    }

private:
    T* ptr_ = nullptr;
};

// The object's identity: its IUnknown pointer, which COM guarantees is the same for every
// interface of one object. Returns null for a null pointer.
inline IUnknown* CanonicalUnknown(IUnknown* object) {
    if (!object) return nullptr;
    IUnknown* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))) ||
        !unknown)
        return object;
    unknown->Release();  // the object is kept alive by the caller's own reference
    return unknown;
}

inline bool SameObject(IUnknown* a, IUnknown* b) { return CanonicalUnknown(a) == CanonicalUnknown(b); }

}  // namespace dvshow
