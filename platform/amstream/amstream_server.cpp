// The multimedia streaming server's export: the class objects of the multimedia stream and the
// audio data object, which the platform's COM asks for the first time one is created. There is
// no DllCanUnloadNow: like the platform library, the server stays loaded for the life of the
// process, so nothing has to count the objects and streaming threads that run its code.
#include <amstream.h>
#include <dv_com_builtin.h>

#include "platform/amstream/audio_data.h"
#include "platform/amstream/multimedia_stream.h"
#include "platform/com/builtin_class_factory.h"

namespace dvamstream {
namespace {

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
        return dvcom::BuiltinClassObject(served.create, riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
