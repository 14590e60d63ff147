// The moniker of one video capture device. Binding it to storage gives the device's property
// bag; binding it to an object creates the device's filter by the bag's CLSID and hands the
// filter the bag (IPersistPropertyBag::Load), so the filter knows which device it drives.
// Its display name has the device-moniker form "@device:pnp:<DevicePath>".
#pragma once

#include "platform/devenum/device_list.h"
#include "platform/devenum/live_objects.h"

#include <dshow.h>

#include <atomic>
#include <string>

namespace dvdev {

class DeviceMoniker final : public IMoniker {
public:
    static HRESULT Create(const DeviceEntry& device, IMoniker** moniker);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IPersist, IPersistStream: a device moniker is not persisted.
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
    explicit DeviceMoniker(DeviceEntry device) : device_(std::move(device)) {}
    ~DeviceMoniker() = default;
    // A staged device whose Present value is 0 has gone since it was listed.
    bool StillPresent() const;
    std::u16string DisplayName() const;

    LiveObject live_;
    std::atomic<ULONG> refs_{1};
    const DeviceEntry device_;
};

}  // namespace dvdev
