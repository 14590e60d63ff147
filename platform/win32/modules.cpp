// LoadLibraryA / FreeLibrary / GetProcAddress / GetModuleFileNameA / GetModuleHandleA over the
// dynamic loader, with the DllMain calls described in dv_module.h.
#include "platform/win32/module_table.h"

#include <dv_debug.h>
#include <dv_module.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace dvwin32 {
namespace {

typedef BOOL(WINAPI* DllMainFn)(HINSTANCE, DWORD, LPVOID);

struct ModuleEntry {
    int loadCount = 0;  // LoadLibraryA references not yet freed
};

// Recursive: a DllMain may itself load a library, as under the Windows loader lock.
struct ModuleState {
    std::recursive_mutex lock;
    std::unordered_map<void*, ModuleEntry> modules;
};

ModuleState& State() {
    static ModuleState* state = new ModuleState;  // modules unload after static teardown
    return *state;
}

thread_local std::string t_loadError;

void RememberLocked(HMODULE module) { State().modules.emplace(module, ModuleEntry()); }

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// What a failed dlopen means in Windows terms: no such file (or a library it needs is
// missing), an unresolved import, or a file that is no loadable library.
DWORD ClassifyLoadFailure(const char* path, const std::string& why) {
    if (std::strchr(path, '/')) {
        struct stat info;
        if (::stat(path, &info) != 0) return ERROR_MOD_NOT_FOUND;
    }
    if (Contains(why, "cannot open shared object file")) return ERROR_MOD_NOT_FOUND;
    if (Contains(why, "undefined symbol")) return ERROR_PROC_NOT_FOUND;
    return ERROR_BAD_FORMAT;
}

// True when something is found ahead of the C library for its allocator (a sanitizer's
// runtime, a preloaded allocator or debugger), or anything is preloaded at all.
bool CLibraryInterposed() {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && *preload) return true;
    void* libc = dlopen(LIBC_SO, RTLD_NOW | RTLD_NOLOAD);
    if (!libc) return true;
    const bool interposed = dlsym(RTLD_DEFAULT, "malloc") != dlsym(libc, "malloc");
    dlclose(libc);
    return interposed;
}

// Calls the module's own DllMain, if it has one; a module without one accepts every call.
BOOL CallDllMain(HMODULE module, DWORD reason) {
    auto entry = reinterpret_cast<DllMainFn>(OwnSymbol(module, "DllMain"));
    return entry ? entry(reinterpret_cast<HINSTANCE>(module), reason, nullptr) : TRUE;
}

struct link_map* LinkMapOf(HMODULE module) {
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

std::string ExecutablePath() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string ModulePath(HMODULE module) {
    struct link_map* map = LinkMapOf(module);
    if (!map || !map->l_name || !*map->l_name) return ExecutablePath();
    char full[PATH_MAX];
    return ::realpath(map->l_name, full) ? std::string(full) : std::string(map->l_name);
}

// The loader's handle for an object it has loaded, without taking a reference.
HMODULE HandleOfLoaded(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return static_cast<HMODULE>(handle);
}

struct NameSearch {
    const char* name;
    std::string found;
};

int MatchLoadedName(struct dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<NameSearch*>(data);
    const char* path = info->dlpi_name;
    if (!path || !*path) return 0;
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    if (std::strcmp(path, search->name) == 0 || std::strcmp(base, search->name) == 0) {
        search->found = path;
        return 1;
    }
    return 0;
}

}  // namespace

bool IsKnownModule(HMODULE module) {
    if (!module) return false;
    if (module == MainModule()) return true;
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    return State().modules.count(module) != 0;
}

// Takes no lock while it initialises, so a DllMain may ask for it from any thread.
HMODULE MainModule() {
    static const HMODULE main = static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
    return main;
}

void* OwnSymbol(HMODULE module, const char* name) {
    void* symbol = dlsym(module, name);
    if (!symbol) return nullptr;
    Dl_info info;
    struct link_map* owner = nullptr;
    if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return nullptr;
    return owner == LinkMapOf(module) ? symbol : nullptr;
}

HMODULE LoadModule(const char* path, ImportBinding binding) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int flags = RTLD_NOW | RTLD_LOCAL;
    if (binding == ImportBinding::kOwnTreeFirst && !CLibraryInterposed()) flags |= RTLD_DEEPBIND;
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    dlerror();
    auto module = static_cast<HMODULE>(dlopen(path, flags));
    if (!module) {
        const char* why = dlerror();
        t_loadError = why ? why : "unknown loader error";
        SetLastError(ClassifyLoadFailure(path, t_loadError));
        DvDebugPrintf("LoadLibraryA(%s) failed: %s\n", path, t_loadError.c_str());
        return nullptr;
    }
    ModuleEntry& entry = State().modules[module];
    if (entry.loadCount == 0 && !CallDllMain(module, DLL_PROCESS_ATTACH)) {
        State().modules.erase(module);
        dlclose(module);
        t_loadError = std::string(path) + ": DllMain refused DLL_PROCESS_ATTACH";
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    ++entry.loadCount;
    t_loadError.clear();
    return module;
}

}  // namespace dvwin32

EXTERN_C const char* DvLastLoadError(void) { return dvwin32::t_loadError.c_str(); }

EXTERN_C HMODULE WINAPI LoadLibraryA(LPCSTR path) { return dvwin32::LoadModule(path, dvwin32::ImportBinding::kProcessFirst); }

EXTERN_C BOOL WINAPI FreeLibrary(HMODULE module) {
    std::lock_guard<std::recursive_mutex> guard(dvwin32::State().lock);
    auto it = dvwin32::State().modules.find(module);
    if (!module || it == dvwin32::State().modules.end() || it->second.loadCount == 0) {
        SetLastError(ERROR_INVALID_HANDLE);  // only what LoadLibraryA loaded can be freed
        return FALSE;
    }
    if (--it->second.loadCount == 0) {
        dvwin32::CallDllMain(module, DLL_PROCESS_DETACH);
        dvwin32::State().modules.erase(it);
    }
    dlclose(module);
    return TRUE;
}

EXTERN_C FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module) module = dvwin32::MainModule();
    if (!dvwin32::IsKnownModule(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Exports are looked up by name only; an ordinal finds nothing.
    void* symbol = (name && !IS_INTRESOURCE(name)) ? dvwin32::OwnSymbol(module, name) : nullptr;
    if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
    return symbol;
}

// The full path, cut to fit `size` with a terminator (ERROR_INSUFFICIENT_BUFFER, answer
// `size`) when it is longer, as Windows does since Vista.
EXTERN_C DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (module && !dvwin32::IsKnownModule(module)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::string name = module ? dvwin32::ModulePath(module) : dvwin32::ExecutablePath();
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() + 1 > size) {
        std::memcpy(path, name.data(), size - 1);
        path[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(path, name.c_str(), name.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(name.size());
}

// A module is named by its full path or its file name; the executable by null.
EXTERN_C HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    if (!name) return dvwin32::MainModule();
    dvwin32::NameSearch search{name, std::string()};
    dl_iterate_phdr(&dvwin32::MatchLoadedName, &search);
    HMODULE module = search.found.empty() ? nullptr : dvwin32::HandleOfLoaded(search.found.c_str());
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(dvwin32::State().lock);
    dvwin32::RememberLocked(module);
    return module;
}

// Thread notifications are never sent here, so there is nothing to switch off.
EXTERN_C BOOL WINAPI DisableThreadLibraryCalls(HMODULE module) {
    if (!dvwin32::IsKnownModule(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

EXTERN_C HMODULE DvModuleHandleFromAddress(const void* address) {
    Dl_info info;
    struct link_map* map = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!map->l_name || !*map->l_name) return dvwin32::MainModule();
    HMODULE module = dvwin32::HandleOfLoaded(map->l_name);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(dvwin32::State().lock);
    dvwin32::RememberLocked(module);
    return module;
}
