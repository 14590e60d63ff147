// The platform's one conversion between UTF-16 (COM, wide Windows names) and UTF-8 (the Linux
// file system and the ANSI code page), the same that MultiByteToWideChar and
// WideCharToMultiByte perform, for the platform's own callers.
#pragma once

#include <windows.h>

#include <string>

namespace dvsupport {

// What an unpaired surrogate (or, from UTF-8, a malformed sequence) becomes.
enum class BrokenText {
    kReplace,   // U+FFFD, as Windows converts by default
    kRefuse,    // the conversion fails: a file name with one would name another file
};

// Converts NUL-terminated UTF-16. False (and *out empty) for a null pointer, or for broken
// text when `broken` is kRefuse.
bool Utf16ToUtf8(const WCHAR* text, BrokenText broken, std::string* out);
// Lenient form: "" for a null pointer.
std::string Utf16ToUtf8(const WCHAR* text);

bool Utf8ToUtf16(const std::string& text, BrokenText broken, std::u16string* out);
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace dvsupport
