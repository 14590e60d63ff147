// Four-character codes as the host reads them: a 32-bit value whose first character is the
// most significant byte, so 'd','v','s','d' is 0x64767364 and lies in memory as 64 73 76 64.
#pragma once

#include <cstdint>

namespace host {

constexpr uint32_t FourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

inline constexpr uint32_t kFileTypeAvi = FourCC("AVIV");    // the file type both plug-ins report
inline constexpr uint32_t kVideoCodeDvsd = FourCC("dvsd");  // the DV video code
inline constexpr uint32_t kFormatCodeRaw = FourCC("RAW ");  // the format code of the output settings

static_assert(kFileTypeAvi == 0x41564956);
static_assert(kVideoCodeDvsd == 0x64767364);
static_assert(kFormatCodeRaw == 0x52415720);

}  // namespace host
