// StringFromGUID2, CLSIDFromString and CoCreateGuid.
#include "platform/support/guid_text.h"

#include <cstring>
#include <sys/random.h>

// Answers the length written with the terminator (39), or 0 when `max` is too small.
EXTERN_C int STDAPICALLTYPE StringFromGUID2(REFGUID guid, LPOLESTR text, int max) {
    std::string form = dvsupport::GuidRegistryString(guid);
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
    if (narrow[0] == '{') return dvsupport::ParseGuidRegistryString(narrow, *clsid) ? S_OK : CO_E_CLASSSTRING;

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
    return dvsupport::ParseGuidRegistryString(value, *clsid) ? S_OK : CO_E_CLASSSTRING;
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
