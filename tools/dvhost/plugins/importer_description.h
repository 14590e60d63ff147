// What the host asks an importer before offering it to the user: start-up, every file format
// it describes, shutdown.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/dvhost/plugins/importer_plugin.h"
#include "tools/dvhost/cli/json_value.h"

struct ImporterDescription {
    int32_t startupResult = -1;
    std::vector<int32_t> startupFields;  // the 32-bit words at 4, 12, 16, ... 52
    std::vector<ImporterFormat> formats;  // index 0 on, until the importer answers non-zero
    int32_t shutdownResult = -1;
    bool hasFileTypes = false;  // the "IMPT" resource: the file type the importer opens
    uint32_t fileType = 0;
};

ImporterDescription AskImporter(const PluginLibrary& library, host::ImportEntryFn entry);
JsonValue ImporterJson(const ImporterDescription& d);
void PrintImporter(const ImporterDescription& d);
