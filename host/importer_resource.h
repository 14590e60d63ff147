// The importer's "IMPT" resource: which file type it opens. Two zero bytes, then the DV video
// code as a little-endian 32-bit integer.
#pragma once

#include <array>
#include <cstdint>

#include "host/host_fourcc.h"

namespace host {

inline constexpr int32_t kImporterResourceId = 1000;
inline constexpr char kImporterResourceType[] = "IMPT";

inline constexpr std::array<uint8_t, 6> kDvImportFileTypes = {
    0, 0,
    uint8_t(kVideoCodeDvsd), uint8_t(kVideoCodeDvsd >> 8),
    uint8_t(kVideoCodeDvsd >> 16), uint8_t(kVideoCodeDvsd >> 24),
};

}  // namespace host
