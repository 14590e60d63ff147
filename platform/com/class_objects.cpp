// CoGetClassObject / CoCreateInstance / CoFreeUnusedLibraries. A class is found first among
// the platform's built-in classes (in the platform library or in one of its own servers beside
// it), then through the registry:
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32  (default value: the module's path)
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocHandler32 (for CLSCTX_INPROC_HANDLER)
// Only in-process contexts exist here; a request for nothing but a local or remote server
// finds no class.
#include "platform/com/apartment.h"
#include "platform/com/builtin_class_factory.h"
#include "platform/com/builtin_classes.h"
#include "platform/support/guid_text.h"
#include "platform/com/inproc_servers.h"

#include <string>

namespace dvcom {
namespace {

// The registered module path, empty when the class has no such entry.
std::string RegisteredModule(REFCLSID clsid, const char* serverKind, bool& registered) {
    registered = false;
    std::string keyPath = "CLSID\\" + dvsupport::GuidRegistryString(clsid) + "\\" + serverKind;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::string();
    }
    registered = true;
    std::string path;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0 &&
        type == REG_SZ) {
        std::string data(size, '\0');
        if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) == ERROR_SUCCESS) {
            path = data.c_str();  // up to the terminator
        }
    }
    RegCloseKey(key);
    return path;
}

HRESULT ClassObjectFromRegistry(REFCLSID clsid, const char* serverKind, REFIID riid, void** ppv) {
    bool registered;
    std::string path = RegisteredModule(clsid, serverKind, registered);
    if (!registered) return REGDB_E_CLASSNOTREG;
    if (path.empty()) return CO_E_DLLNOTFOUND;
    return InprocServers::Instance().GetClassObject(path, clsid, riid, ppv);
}

}  // namespace
}  // namespace dvcom

EXTERN_C HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID riid,
                                                 LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!dvcom::IsComInitialisedOnThisThread()) return CO_E_NOTINITIALIZED;
    if (context & CLSCTX_INPROC_SERVER) {
        const dvcom::BuiltinClass builtin = dvcom::FindBuiltinClass(clsid);
        if (builtin.create) {
            if (builtin.library) dvcom::NoteSystemLibraryLoadedForThisApartment(*builtin.library);
            return dvcom::BuiltinClassObject(builtin.create, riid, ppv, builtin.library);
        }
        if (builtin.server) return dvcom::InprocServers::Instance().GetPlatformClassObject(builtin.server, clsid, riid, ppv);
        HRESULT hr = dvcom::ClassObjectFromRegistry(clsid, "InprocServer32", riid, ppv);
        if (hr != REGDB_E_CLASSNOTREG || !(context & CLSCTX_INPROC_HANDLER)) return hr;
    }
    if (context & CLSCTX_INPROC_HANDLER) return dvcom::ClassObjectFromRegistry(clsid, "InprocHandler32", riid, ppv);
    return REGDB_E_CLASSNOTREG;
}

EXTERN_C HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context,
                                                 REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    return hr;
}

EXTERN_C void STDAPICALLTYPE CoFreeUnusedLibraries(void) { dvcom::InprocServers::Instance().FreeUnused(); }
