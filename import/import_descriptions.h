// The importer's descriptive answers: start-up, the opened file (from the module-wide values)
// and its one file format.
#pragma once

#include <cstdint>

#include "host/importer_records.h"

void DescribeImporter(host::ImporterStartupRecord* record);
void DescribeFile(host::FileDescriptionRecord* record);
// kImportServed for index 0; kImportNotDv, with nothing written, for any other.
int32_t DescribeFormat(int32_t index, host::FormatDescriptionRecord* record);
