#include "platform/com/inproc_servers.h"

#include <dv_debug.h>

#include "platform/com/apartment.h"
#include "platform/win32/module_table.h"

#include <climits>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace dvcom {
namespace {

struct LoadedServer {
    std::string path;
    HMODULE module;
    LPFNGETCLASSOBJECT getClassObject;
    LPFNCANUNLOADNOW canUnloadNow;  // null: the module stays loaded
};

// Recursive, and held while a module's DllGetClassObject or DllCanUnloadNow runs, so that
// another thread's CoFreeUnusedLibraries cannot unload a module in the middle of a call while
// the module itself may still create further objects through COM.
struct ServerState {
    std::recursive_mutex lock;
    std::vector<LoadedServer> servers;
};

ServerState& State() {
    static ServerState* state = new ServerState;
    return *state;
}

HRESULT LoadServerLocked(const std::string& path, dvwin32::ImportBinding binding, LoadedServer*& server) {
    for (LoadedServer& loaded : State().servers) {
        if (loaded.path == path) {
            server = &loaded;
            return S_OK;
        }
    }
    HMODULE module = dvwin32::LoadModule(path.c_str(), binding);
    if (!module) {
        DWORD error = GetLastError();
        DvDebugPrintf("COM: cannot load in-process server %s: %s\n", path.c_str(), DvLastLoadError());
        return error == ERROR_MOD_NOT_FOUND ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL;
    }
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject) {
        DvDebugPrintf("COM: %s exports no DllGetClassObject\n", path.c_str());
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    auto canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
    State().servers.push_back({path, module, getClassObject, canUnloadNow});
    server = &State().servers.back();
    return S_OK;
}

// The folder, with its trailing slash, that the loader found the platform library in; empty if
// it cannot tell. A name relative to the working folder is made absolute against it as it was
// when the platform loaded.
std::string LoadedFromFolder() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&LoadedFromFolder), &info) || !info.dli_fname) return std::string();
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    path.erase(slash + 1);
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return std::string();
        path = std::string(cwd) + "/" + path;
    }
    return path;
}

const std::string& PlatformFolder() {
    static const std::string folder = LoadedFromFolder();
    return folder;
}

// Learnt as the platform loads, before the process can change its working folder.
[[maybe_unused]] const std::string& g_platformFolder = PlatformFolder();

HRESULT ServerClassObject(const std::string& path, dvwin32::ImportBinding binding, REFCLSID clsid, REFIID riid, void** ppv) {
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    LoadedServer* server = nullptr;
    HRESULT hr = LoadServerLocked(path, binding, server);
    if (FAILED(hr)) return hr;
    NoteModuleLoadedForThisApartment(reinterpret_cast<const void*>(server->getClassObject));
    return server->getClassObject(clsid, riid, ppv);
}

}  // namespace

InprocServers& InprocServers::Instance() {
    static InprocServers servers;
    return servers;
}

HRESULT InprocServers::GetClassObject(const std::string& path, REFCLSID clsid, REFIID riid, void** ppv) {
    return ServerClassObject(path, dvwin32::ImportBinding::kProcessFirst, clsid, riid, ppv);
}

// The platform's own servers are bound inside their own dependency trees (module_table.h):
// multimedia streaming's brings some forty libraries that nothing else in the process uses.
HRESULT InprocServers::GetPlatformClassObject(const char* fileName, REFCLSID clsid, REFIID riid, void** ppv) {
    if (PlatformFolder().empty()) {
        DvDebugPrintf("COM: the platform library's folder is unknown; cannot load %s\n", fileName);
        return CO_E_DLLNOTFOUND;
    }
    return ServerClassObject(PlatformFolder() + fileName, dvwin32::ImportBinding::kOwnTreeFirst, clsid, riid, ppv);
}

void InprocServers::FreeUnused() {
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    std::vector<LoadedServer>& servers = State().servers;
    for (size_t i = 0; i < servers.size();) {
        if (servers[i].canUnloadNow && servers[i].canUnloadNow() == S_OK) {
            HMODULE module = servers[i].module;
            servers.erase(servers.begin() + static_cast<std::ptrdiff_t>(i));
            FreeLibrary(module);
        } else {
            ++i;
        }
    }
}

}  // namespace dvcom
