// The in-process servers (registered modules) this process has loaded: each module is loaded
// once, by its registered path, and stays until CoFreeUnusedLibraries finds that its
// DllCanUnloadNow answers S_OK. Thread-safe.
#pragma once

#include <objbase.h>

#include <string>

namespace dv {

class InprocServers {
public:
    static InprocServers& Instance();

    // The class object of `clsid` from the module at `path`, loading it when needed:
    // CO_E_DLLNOTFOUND when there is no such file, CO_E_ERRORINDLL when it is no loadable
    // library or exports no DllGetClassObject; otherwise DllGetClassObject's answer.
    HRESULT GetClassObject(const std::string& path, REFCLSID clsid, REFIID riid, void** ppv);
    // The same for one of the platform's own servers, found by file name in the folder the
    // platform library was loaded from.
    HRESULT GetPlatformClassObject(const char* fileName, REFCLSID clsid, REFIID riid, void** ppv);

    void FreeUnused();

    // True when `address` lies in the platform library (whose classes stand for the system's
    // servers) or in a server this process has loaded.
    bool IsServerCode(const void* address);
};

}  // namespace dv
