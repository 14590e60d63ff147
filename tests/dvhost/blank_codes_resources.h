// A compiler whose start-up and formats leave every four-character code empty (0).
#pragma once

#include "host/module_resource.h"
#include "host/pipl_encoder.h"

inline constexpr host::PiplDescription kBlankCodesProperties = {
    "CMPM", "Blank Codes", "dvhost tests", {2, 2}, 1, 0x00280600,
};
inline constexpr auto kBlankCodesPipl =
    host::EncodePipl<host::PiplEncodedSize(kBlankCodesProperties)>(kBlankCodesProperties);
inline constexpr host::ModuleResource kBlankCodesResources[] = {
    host::PiplResource(kBlankCodesPipl),
};
