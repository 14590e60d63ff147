// The open request: probe, then the per-file record, whose address goes into the host's slot.
#pragma once

#include <cstdint>

#include "host/importer_records.h"

// kImportServed with the handle stored in *slot, or a refusal with the slot unwritten and no
// record left behind.
int32_t OpenDvFile(void** slot, const host::OpenRequestRecord& request);
