// The fuzz target for the AVI reader and the importer's open path: one input is parsed from
// memory by the header reader, then, written to a file, opened as the importer opens a file
// (AVIFile probe of the file and its streams; on success the multimedia stream with a frame
// and a stretch of sound). Any input must be refused or read without touching memory outside
// it; the sanitizer builds make that checkable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// `scratch` is a file the target may overwrite. COM must be initialised on the calling thread.
// True when the input passed the AVIFile probe and went on to the multimedia stream.
bool FuzzAviOpenPath(const uint8_t* data, size_t size, const std::string& scratch);
