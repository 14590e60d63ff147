// File names arrive as UTF-16 (IFileSinkFilter) and the Linux file system takes UTF-8.
#pragma once

#include <string>

#include "windows.h"

namespace dvmedia {

// Converts a NUL-terminated UTF-16 string. Returns false (and leaves *out empty) for a null
// pointer or an unpaired surrogate, which no file name can hold.
bool Utf16ToUtf8(LPCWSTR text, std::string* out);

// Length in code units, without the terminator.
size_t Utf16Length(LPCWSTR text);

}  // namespace dvmedia
