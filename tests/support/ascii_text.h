// ASCII text between the tests and wide Windows strings (names, GUIDs, paths the tests make),
// where each code unit is one character. Any other text goes through the platform's own
// conversion (MultiByteToWideChar, WideCharToMultiByte).
#pragma once

#include <string>

namespace dvtest {

// The code units of NUL-terminated `text` as characters; "" for a null pointer.
inline std::string AsciiOf(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

inline std::u16string Utf16OfAscii(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace dvtest
