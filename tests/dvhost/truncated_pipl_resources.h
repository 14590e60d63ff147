// A property list that claims six properties and holds one: the resource of a module dvhost
// must refuse without reading past it.
#pragma once

#include <array>
#include <cstdint>

#include "host/module_resource.h"

inline constexpr std::array<uint8_t, 30> kTruncatedPipl = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  // 1, version 0, 6 properties
    'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 4, 0, 0, 0, 'M', 'P', 'M', 'C',
};

inline constexpr host::ModuleResource kTruncatedPiplResources[] = {
    host::PiplResource(kTruncatedPipl),
};
