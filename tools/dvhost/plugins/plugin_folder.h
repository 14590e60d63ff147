// Where dvhost finds its plug-ins: the build's plug-in folder next to its own bin folder
// (<exe dir>/../plugins) unless --plugins names another.
#pragma once

#include <string>
#include <vector>

std::string DefaultPluginFolder();
// The *.prm files of `folder`, sorted by name; false with `error` set when it cannot be read.
bool ListPluginFiles(const std::string& folder, std::vector<std::string>* files, std::string* error);
// MODULE as the user gave it: a path to a file, or a plug-in's name in `folder` with or
// without ".prm".
std::string ResolveModule(const std::string& folder, const std::string& module);
