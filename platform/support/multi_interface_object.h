// IUnknown for the platform's objects that answer several interfaces, from a table. Each row
// names an interface identifier and how the object reaches the interface that answers it: one
// it derives from (AsInterface), or one a part of it implements (see ObjectPart). The first row
// is the object's identity, the interface IID_IUnknown answers with, so that asking for
// IUnknown through any of its interfaces gives the same pointer. A row whose answer is null
// refuses for now (an interface offered only in some states); the first row must always answer.
// The count starts at 1 for the creator and is atomic; the last Release deletes the object.
// Aggregation is not offered: the classes on this base refuse an outer object when created.
#pragma once

#include <objbase.h>

#include <cstddef>

#include "platform/support/object_lifetime.h"

namespace dvsupport {

template <class Object>
struct InterfaceRow {
    const IID* iid;
    IUnknown* (*answer)(Object* object);
};

// The answer of a row for an interface the object derives from.
template <class Object, class Interface>
IUnknown* AsInterface(Object* object) {
    return static_cast<Interface*>(object);
}

// The answer of a row for an interface a part of the object (the member `part`) implements.
template <class Object, class Interface, auto part>
IUnknown* AsPartInterface(Object* object) {
    return static_cast<Interface*>(&(object->*part));
}

template <class Object, class... Interfaces>
class MultiInterfaceObject : public Interfaces... {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        count_.CheckCall("QueryInterface");
        IUnknown* answer = Answer(riid);
        if (!answer) return E_NOINTERFACE;
        AddRef();
        *ppv = answer;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return count_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = count_.Release();
        if (left == 0) {
            // Calls the object's parts or the objects it holds make back into it while it is
            // destroyed cannot bring the count to zero a second time.
            count_.Reset(kDestroying);
            delete this;
        }
        return left;
    }

protected:
    template <size_t N>
    explicit MultiInterfaceObject(const InterfaceRow<Object> (&rows)[N],
                                  const SystemLibrary* library = nullptr)
        : rows_(rows), rowCount_(N), count_(this, library) {}
    virtual ~MultiInterfaceObject() = default;

    // The object as its identity, for the parts and anything else that needs it.
    IUnknown* Identity() { return rows_[0].answer(static_cast<Object*>(this)); }

private:
    static constexpr ULONG kDestroying = 1u << 30;

    IUnknown* Answer(REFIID riid) {
        if (riid == IID_IUnknown) return Identity();
        for (size_t i = 0; i < rowCount_; ++i) {
            if (*rows_[i].iid == riid) return rows_[i].answer(static_cast<Object*>(this));
        }
        return nullptr;
    }

    const InterfaceRow<Object>* const rows_;
    const size_t rowCount_;
    ObjectCount count_;
};

// IUnknown for a part of an object that implements some of the object's interfaces on a
// member: every call goes to the object that holds the part, so the part has no count of its
// own and answers exactly what the object answers.
template <class... Interfaces>
class ObjectPart : public Interfaces... {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return owner_->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

protected:
    explicit ObjectPart(IUnknown* owner) : owner_(owner) {}
    ~ObjectPart() = default;

    IUnknown* Owner() const { return owner_; }

private:
    IUnknown* const owner_;  // not a reference: the part lives inside the owner
};

}  // namespace dvsupport
