#include "tools/dvhost/plugins/loaded_plugin.h"

#include <cstdio>

#include "tools/dvhost/plugins/compiler_plugin.h"
#include "host/pipl_encoder.h"
#include "tools/dvhost/plugins/plugin_folder.h"

bool OpenPlugin(const std::string& path, LoadedPlugin* plugin, std::string* error) {
    plugin->path = path;
    if (!plugin->library.Open(path, error)) return false;
    std::vector<uint8_t> pipl;
    if (!plugin->library.Resource("PIPL", host::kPiplResourceId, &pipl)) {
        *error = "no PIPL resource " + std::to_string(host::kPiplResourceId);
        return false;
    }
    std::string why;
    if (!ReadPipl(pipl, &plugin->properties, &why)) {
        *error = "unreadable property list: " + why;
        return false;
    }
    return true;
}

bool OpenCompiler(const std::string& folder, LoadedPlugin* plugin, std::string* error) {
    std::vector<std::string> files;
    if (!ListPluginFiles(folder, &files, error)) return false;
    for (const std::string& file : files) {
        LoadedPlugin candidate;
        std::string why;
        if (!OpenPlugin(file, &candidate, &why)) {
            std::fprintf(stderr, "dvhost: skipping %s: %s\n", file.c_str(), why.c_str());
            continue;
        }
        if (candidate.properties.kind != "CMPM" || !CompileEntryOf(candidate.library)) continue;
        // LoadedPlugin owns a module handle; reopen in place rather than copy it.
        return OpenPlugin(file, plugin, error);
    }
    *error = "no compiler plug-in (kind CMPM with " + std::string(host::kCompileEntryName) +
             ") in " + folder;
    return false;
}
