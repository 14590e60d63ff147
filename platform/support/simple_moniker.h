// What the platform's monikers share: each names one object by a display name and binds to it
// or to its property bag. They are simple (no parts, no composition) and never persisted, so
// everything but binding and the name answers as such a moniker does.
#pragma once

#include <dshow.h>

#include <string>

#include "platform/support/multi_interface_object.h"

namespace dvsupport {

class SimpleMoniker : public dvsupport::MultiInterfaceObject<SimpleMoniker, IMoniker> {
public:
    // IPersist, IPersistStream: not persisted.
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    // IMoniker, but for BindToObject and BindToStorage
    STDMETHODIMP Reduce(IBindCtx* bc, DWORD howFar, IMoniker** left, IMoniker** reduced) override;
    STDMETHODIMP ComposeWith(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) override;
    STDMETHODIMP Enum(BOOL forward, IEnumMoniker** e) override;
    STDMETHODIMP IsEqual(IMoniker* other) override;
    STDMETHODIMP Hash(DWORD* hash) override;
    STDMETHODIMP IsRunning(IBindCtx* bc, IMoniker* left, IMoniker* newlyRunning) override;
    STDMETHODIMP GetTimeOfLastChange(IBindCtx* bc, IMoniker* left, FILETIME* time) override;
    STDMETHODIMP Inverse(IMoniker** inverse) override;
    STDMETHODIMP CommonPrefixWith(IMoniker* other, IMoniker** prefix) override;
    STDMETHODIMP RelativePathTo(IMoniker* other, IMoniker** relative) override;
    STDMETHODIMP GetDisplayName(IBindCtx* bc, IMoniker* left, LPOLESTR* name) override;
    STDMETHODIMP ParseDisplayName(IBindCtx* bc, IMoniker* left, LPOLESTR name, ULONG* eaten,
                                  IMoniker** out) override;
    STDMETHODIMP IsSystemMoniker(DWORD* kind) override;

protected:
    // `library`: the system library of the code that names the object.
    explicit SimpleMoniker(const dvsupport::SystemLibrary& library) : MultiInterfaceObject(kInterfaces, &library) {}
    ~SimpleMoniker() override = default;
    // Equality and the hash follow the display name.
    virtual std::u16string DisplayName() const = 0;

private:
    // IMoniker and the interfaces it extends.
    static const dvsupport::InterfaceRow<SimpleMoniker> kInterfaces[3];
};

}  // namespace dvsupport
