// The in-process servers (registered modules) this process has loaded: each module is loaded
// once, by its registered path, and stays mapped until CoFreeUnusedLibraries finds that its
// DllCanUnloadNow answers S_OK. The apartments it is loaded for are noted (apartment.h): when
// the last of them closes the server counts as unloaded, though its code stays mapped so that a
// call on one of its objects can be stopped with a message. Thread-safe.
#pragma once

#include <objbase.h>

#include <string>

namespace dvcom {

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
};

}  // namespace dvcom
