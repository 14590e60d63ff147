// The multimedia streaming server's export: the class objects of the multimedia stream and the
// audio data object, which the platform's COM asks for the first time one is created. There is
// no DllCanUnloadNow: like the platform library, the server stays loaded for the life of the
// process, so nothing has to count the objects and streaming threads that run its code.
#include <amstream.h>
#include <dv_com_builtin.h>

#include <new>

#include "platform/amstream/audio_data.h"
#include "platform/amstream/multimedia_stream.h"
#include "platform/com/single_interface_object.h"

namespace dvamstream {
namespace {

class ClassFactory final : public dv::SingleInterfaceObject<IClassFactory> {
public:
    explicit ClassFactory(DvCreateFn create)
        : dv::SingleInterfaceObject<IClassFactory>(IID_IClassFactory), create_(create) {}

    // Aggregation goes to the creation function, which accepts or refuses it.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return create_(outer, riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }  // never unloaded

private:
    const DvCreateFn create_;
};

struct ServedClass {
    const CLSID* clsid;
    DvCreateFn create;
};

const ServedClass kServedClasses[] = {
    {&CLSID_AMMultiMediaStream, &MultiMediaStream::Create},
    {&CLSID_AMAudioData, &AudioData::Create},
};

}  // namespace
}  // namespace dvamstream

STDAPI __attribute__((visibility("default"))) DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const dvamstream::ServedClass& served : dvamstream::kServedClasses) {
        if (*served.clsid != clsid) continue;
        auto* factory = new (std::nothrow) dvamstream::ClassFactory(served.create);
        if (!factory) return E_OUTOFMEMORY;
        HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
