// StringFromGUID2, CLSIDFromString and CoCreateGuid.
#include "platform/com/guid_text.h"

#include <cstdio>
#include <cstring>
#include <sys/random.h>

namespace dv {
namespace {

constexpr int kRegistryFormLength = 38;  // without the terminator

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ReadHex(const char*& p, int digits, uint32_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexValue(*p++);
        if (d < 0) return false;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

}  // namespace

std::string GuidRegistryString(REFGUID guid) {
    char text[kRegistryFormLength + 1];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

bool ParseGuidRegistryString(const char* text, GUID& guid) {
    if (std::strlen(text) != kRegistryFormLength || text[0] != '{' || text[37] != '}') return false;
    const char* p = text + 1;
    uint32_t data1, data2, data3, part;
    if (!ReadHex(p, 8, data1) || *p++ != '-' || !ReadHex(p, 4, data2) || *p++ != '-' ||
        !ReadHex(p, 4, data3) || *p++ != '-') {
        return false;
    }
    GUID parsed;
    parsed.Data1 = data1;
    parsed.Data2 = static_cast<uint16_t>(data2);
    parsed.Data3 = static_cast<uint16_t>(data3);
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && *p++ != '-') return false;
        if (!ReadHex(p, 2, part)) return false;
        parsed.Data4[i] = static_cast<uint8_t>(part);
    }
    guid = parsed;
    return true;
}

}  // namespace dv

// Answers the length written with the terminator (39), or 0 when `max` is too small.
EXTERN_C int STDAPICALLTYPE StringFromGUID2(REFGUID guid, LPOLESTR text, int max) {
    std::string form = dv::GuidRegistryString(guid);
    int needed = static_cast<int>(form.size()) + 1;
    if (!text || max < needed) return 0;
    for (int i = 0; i < needed; ++i) text[i] = static_cast<OLECHAR>(form.c_str()[i]);
    return needed;
}

// The registry form in either case, or a ProgID whose CLSID subkey names the class.
EXTERN_C HRESULT STDAPICALLTYPE CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!clsid) return E_INVALIDARG;
    if (!text) return CO_E_CLASSSTRING;
    char narrow[512];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof(narrow), nullptr, nullptr);
    if (length == 0) return CO_E_CLASSSTRING;
    if (narrow[0] == '{') return dv::ParseGuidRegistryString(narrow, *clsid) ? S_OK : CO_E_CLASSSTRING;

    std::string progIdKey = std::string(narrow) + "\\CLSID";
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, progIdKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return CO_E_CLASSSTRING;
    }
    char value[64] = {};
    DWORD size = sizeof(value) - 1, type = 0;
    LONG status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return CO_E_CLASSSTRING;
    return dv::ParseGuidRegistryString(value, *clsid) ? S_OK : CO_E_CLASSSTRING;
}

// A random (version 4) GUID from the kernel's random source.
EXTERN_C HRESULT STDAPICALLTYPE CoCreateGuid(GUID* guid) {
    if (!guid) return E_INVALIDARG;
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n <= 0) return E_FAIL;
        got += static_cast<size_t>(n);
    }
    std::memcpy(guid, bytes, sizeof(GUID));
    guid->Data3 = static_cast<uint16_t>((guid->Data3 & 0x0FFF) | 0x4000);
    guid->Data4[0] = static_cast<uint8_t>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}
