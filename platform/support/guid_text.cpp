#include "platform/support/guid_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace dvsupport {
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

}  // namespace dvsupport
