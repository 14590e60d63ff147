#include "tools/dvhost/plugins/plugin_library.h"

#include <dv_debug.h>

#include "tools/dvhost/cli/commands.h"

PluginLibrary::~PluginLibrary() {
    if (module_) FreeLibrary(module_);
}

bool PluginLibrary::Open(const std::string& path, std::string* error) {
    module_ = LoadLibraryA(path.c_str());
    if (!module_) {
        const char* why = DvLastLoadError();
        *error = (why && *why) ? why : "cannot load: " + Win32ErrorText(GetLastError());
        return false;
    }
    return true;
}

void* PluginLibrary::Symbol(const char* name) const {
    return module_ ? reinterpret_cast<void*>(GetProcAddress(module_, name)) : nullptr;
}

bool PluginLibrary::Resource(const char* type, int id, std::vector<uint8_t>* bytes) const {
    bytes->clear();
    if (!module_) return false;
    HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(module_, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module_, found);
    if (!data && size != 0) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    bytes->assign(p, p + size);
    return true;
}
