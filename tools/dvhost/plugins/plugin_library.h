// One module loaded the way the host loads it: LoadLibraryA, its exports through
// GetProcAddress and its resources through FindResourceA. Freed when it goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // False with `error` set when the file cannot be loaded as a module.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return module_ != nullptr; }
    void* Symbol(const char* name) const;
    // The bytes of resource `id` of string type `type`; false when the module has none.
    bool Resource(const char* type, int id, std::vector<uint8_t>* bytes) const;

private:
    HMODULE module_ = nullptr;
};
