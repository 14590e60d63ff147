// Text forms the run time stores and hands out: UTF-16 for COM, UTF-8 for the ANSI registry
// calls (the Linux ANSI code page is UTF-8; the conversion is the platform's one, leniently),
// and GUIDs in their registry form.
#pragma once

#include <windows.h>

#include <string>

#include "platform/support/guid_text.h"
#include "platform/support/string_conversion.h"

namespace dvsupport {

// The registry form of a GUID, as GuidRegistryString writes it, or a ProgID naming one.
bool RegistryStringToGuid(const std::string& text, GUID* guid);

// A BSTR holding `text`; null when memory runs out.
BSTR AllocBstr(const std::u16string& text);
// `text` in task memory (CoTaskMemAlloc), terminated, for an out parameter the caller frees
// with CoTaskMemFree; null when memory runs out.
LPOLESTR AllocTaskString(const std::u16string& text);

}  // namespace dvsupport
