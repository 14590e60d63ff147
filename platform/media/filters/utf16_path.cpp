#include "platform/media/filters/utf16_path.h"

namespace dvmedia {
namespace {

void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u < 0xE000; }

}  // namespace

size_t Utf16Length(LPCWSTR text) {
    size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) ++n;
    }
    return n;
}

bool Utf16ToUtf8(LPCWSTR text, std::string* out) {
    out->clear();
    if (text == nullptr) return false;
    std::string result;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t unit = text[i];
        if (IsHighSurrogate(unit)) {
            const uint32_t next = text[i + 1];
            if (!IsLowSurrogate(next)) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        } else if (IsLowSurrogate(unit)) {
            return false;
        }
        AppendUtf8(unit, &result);
    }
    *out = std::move(result);
    return true;
}

}  // namespace dvmedia
