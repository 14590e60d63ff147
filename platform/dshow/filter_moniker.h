// The moniker of one instance key of a filter category (a registered filter or a device):
// binding it to an object creates the class its CLSID value names through COM, binding it to
// storage gives the key's property bag. Its display name has the Windows device-moniker form
// "@device:sw:{category}\instance".
#pragma once

#include <dshow.h>

#include <atomic>
#include <string>

namespace dvshow {

class FilterMoniker final : public IMoniker {
public:
    static HRESULT Create(REFGUID category, const std::string& instance, IMoniker** moniker);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IPersist, IPersistStream: a registry moniker is not persisted.
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    // IMoniker
    STDMETHODIMP BindToObject(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override;
    STDMETHODIMP BindToStorage(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override;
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

private:
    FilterMoniker(REFGUID category, std::string instance);
    ~FilterMoniker() = default;
    std::u16string DisplayName() const;

    std::atomic<ULONG> refs_{1};
    const GUID category_;
    const std::string instance_;
};

}  // namespace dvshow
