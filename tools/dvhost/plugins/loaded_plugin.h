// A plug-in file opened as the host opens it: loaded, its property list read through the
// resource API. A file that is not a module, or a module without a readable property list,
// is refused with the reason and never called.
#pragma once

#include <string>
#include <vector>

#include "tools/dvhost/plugins/pipl_reader.h"
#include "tools/dvhost/plugins/plugin_library.h"

struct LoadedPlugin {
    std::string path;
    PluginLibrary library;
    PluginProperties properties;
};

bool OpenPlugin(const std::string& path, LoadedPlugin* plugin, std::string* error);

// The export plug-in of `folder`: the first compiler (kind CMPM) by file name that has
// xCompileEntry. False with `error` set when there is none.
bool OpenCompiler(const std::string& folder, LoadedPlugin* plugin, std::string* error);
