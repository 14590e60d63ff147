// A module's version resource as a user's file properties read it, through the system's own
// reader: the US English strings (040904E4) and the fixed part.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "tests/wine/checks.h"

// One string of the resource and the text it must hold.
struct VersionStringWanted {
    const char* name;
    const char* text;
};

// The whole resource of the module at `path`; false (with the check failed) when there is none.
bool ReadVersionResource(const char* path, Checks& checks, std::vector<char>* info);

// Each string checked against what it must hold.
void ExpectVersionStrings(const std::vector<char>& info, const VersionStringWanted* strings,
                          size_t count, Checks& checks);

// The fixed part; null (with the check failed) when there is none.
const VS_FIXEDFILEINFO* FixedVersionPart(const std::vector<char>& info, Checks& checks);
