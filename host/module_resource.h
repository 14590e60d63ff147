// A module's resources as constant data, written once and carried into both builds: the Linux
// module exports them as its resource table, the Windows build compiles them into the image
// through a generated resource script. Plain C++ only: the build machine's own compiler builds
// the script generator from the same headers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/pipl_encoder.h"
#include "host/version_resource.h"

namespace host {

struct ModuleResource {
    const char* typeName;  // a string type ("PIPL", "IMPT"), or null when typeId is used
    uint16_t typeId;       // an integer type (16, a version resource), 0 when typeName is used
    uint16_t nameId;
    uint16_t language;
    const uint8_t* data;
    uint32_t size;
};

template <size_t N>
constexpr ModuleResource NamedTypeResource(const char* typeName, uint16_t nameId,
                                           const std::array<uint8_t, N>& bytes,
                                           uint16_t language = kPiplLanguage) {
    return ModuleResource{typeName, 0, nameId, language, bytes.data(), uint32_t(N)};
}

template <size_t N>
constexpr ModuleResource PiplResource(const std::array<uint8_t, N>& bytes) {
    return NamedTypeResource("PIPL", uint16_t(kPiplResourceId), bytes);
}

template <size_t N>
constexpr ModuleResource VersionResource(const std::array<uint8_t, N>& bytes) {
    return ModuleResource{nullptr, kVersionResourceType, kVersionResourceName, kVersionLanguage,
                          bytes.data(), uint32_t(N)};
}

}  // namespace host
