// The fuzz target of the importer's whole life with a file: one input, written to a file, is
// opened through xImportEntry as the host opens it, then described and read within a budget
// (a few frames at two sizes, a few stretches of sound, before, inside and past the described
// length), then closed. Any input must be refused or served without touching memory outside
// what it was given; the sanitizer builds make that checkable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// `scratch` is a file the target may overwrite. The importer must have been started on the
// calling thread (ImporterFuzzStartup). True when the open request served the file.
bool FuzzImporterRequests(const uint8_t* data, size_t size, const std::string& scratch);

// Start-up and shutdown of the importer on the calling thread.
void ImporterFuzzStartup();
void ImporterFuzzShutdown();
// Host blocks given to the importer and not yet given back.
size_t ImporterFuzzLiveBlocks();
