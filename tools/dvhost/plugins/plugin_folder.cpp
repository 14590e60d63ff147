#include "tools/dvhost/plugins/plugin_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string DefaultPluginFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "plugins";
    return (exe.parent_path().parent_path() / "plugins").string();
}

bool ListPluginFiles(const std::string& folder, std::vector<std::string>* files, std::string* error) {
    files->clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        *error = "cannot read the plug-in folder " + folder + ": " + ec.message();
        return false;
    }
    for (const fs::directory_entry& entry : it) {
        if (entry.path().extension() == ".prm") files->push_back(entry.path().string());
    }
    std::sort(files->begin(), files->end());
    return true;
}

std::string ResolveModule(const std::string& folder, const std::string& module) {
    std::error_code ec;
    if (module.find('/') != std::string::npos || fs::exists(module, ec)) return module;
    fs::path p = fs::path(folder) / module;
    if (p.extension() != ".prm") p += ".prm";
    return p.string();
}
