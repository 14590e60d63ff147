// GUIDs in their registry form, for the platform's own registry look-ups.
#pragma once

#include <objbase.h>

#include <string>

namespace dvsupport {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
std::string GuidRegistryString(REFGUID guid);
// Parses exactly that form, either case; false for anything else.
bool ParseGuidRegistryString(const char* text, GUID& guid);

}  // namespace dvsupport
