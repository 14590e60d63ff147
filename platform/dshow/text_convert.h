// Text forms the run time stores and hands out: UTF-16 for COM, UTF-8 for the ANSI registry
// calls (the Linux ANSI code page is UTF-8), and the registry form of a GUID.
#pragma once

#include <windows.h>

#include <string>

namespace dvshow {

std::string Utf16ToUtf8(const WCHAR* text);
std::u16string Utf8ToUtf16(const std::string& text);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
std::string GuidToRegistryString(REFGUID guid);
bool RegistryStringToGuid(const std::string& text, GUID* guid);

// A BSTR holding `text`; null when memory runs out.
BSTR AllocBstr(const std::u16string& text);

}  // namespace dvshow
