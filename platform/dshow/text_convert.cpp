#include "dshow/text_convert.h"

#include <vector>

namespace dvshow {

std::string Utf16ToUtf8(const WCHAR* text) {
    if (!text || !*text) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return std::string();
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
    out.resize(size_t(bytes) - 1);  // the converted terminator
    return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    if (text.empty()) return std::u16string();
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (units <= 1) return std::u16string();
    std::vector<WCHAR> buffer(static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, buffer.data(), units);
    return std::u16string(buffer.data(), size_t(units) - 1);
}

std::string GuidToRegistryString(REFGUID guid) {
    WCHAR text[40] = {};
    if (StringFromGUID2(guid, text, 40) == 0) return std::string();
    return Utf16ToUtf8(text);
}

bool RegistryStringToGuid(const std::string& text, GUID* guid) {
    const std::u16string wide = Utf8ToUtf16(text);
    return !wide.empty() && SUCCEEDED(CLSIDFromString(wide.c_str(), guid));
}

BSTR AllocBstr(const std::u16string& text) {
    return SysAllocStringLen(text.c_str(), UINT(text.size()));
}

}  // namespace dvshow
