// What the host learns from each plug-in in its plug-in folder, checked against what the
// plug-in must say: its property list and resources, its entry point, and the answers of
// its descriptive selectors. Table-driven (plugin_checks.cpp): a plug-in gets a row with its
// file name, resources, entry and the check of its descriptive selectors.
#pragma once

#include <windows.h>

#include "tests/wine/checks.h"

// Checks every .prm file of `folder`; a plug-in without a row fails. Returns the exit status.
int CheckPluginFolder(const char* folder);

// The descriptive selectors of DvCompile: start-up, video and audio format queries, the
// selectors it ignores, shutdown.
void CheckCompilerSelectors(FARPROC entry, Checks& checks);
