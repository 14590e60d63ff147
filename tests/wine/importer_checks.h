// DvImport's answers on Wine (importer_checks.cpp).
#pragma once

#include <windows.h>

#include "tests/wine/checks.h"

// The descriptive selectors of a freshly loaded DvImport: start-up, the file description
// before any open, the format description, the selectors with fixed answers, shutdown.
void CheckImporterSelectors(FARPROC entry, Checks& checks);

// Opens, describes, reads from and closes the files of `mediaFolder` through DvImport.prm of
// `pluginFolder` (run_wine_stage.sh makes them). Returns the exit status.
int CheckImporterFiles(const char* pluginFolder, const char* mediaFolder);
