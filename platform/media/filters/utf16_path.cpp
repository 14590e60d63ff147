#include "platform/media/filters/utf16_path.h"

#include <windows.h>

#include <string>

namespace dvmedia {

size_t Utf16Length(LPCWSTR text) { return text ? size_t(lstrlenW(text)) : 0; }

bool Utf16ToUtf8(LPCWSTR text, std::string* out) {
    out->clear();
    if (text == nullptr) return false;
    // The platform's own conversion; an unpaired surrogate fails rather than become U+FFFD,
    // since it would name another file.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0) return false;
    std::string result(size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, &result[0], bytes, nullptr,
                            nullptr) != bytes) {
        return false;
    }
    result.resize(size_t(bytes) - 1);  // the converted terminator
    *out = std::move(result);
    return true;
}

}  // namespace dvmedia
