// The property lists of the suite's three plug-ins: what the host learns from each before it
// calls it. Each module's resource table carries its list; dvhost and the tests read them back.
#pragma once

#include "host/pipl_encoder.h"

namespace host {

// eVER: the host interface version the plug-ins were built for.
inline constexpr uint32_t kPiplInterfaceVersion = 0x00280600;

inline constexpr PiplDescription kDvImportProperties = {
    "IMPT", "SDK Synthetic Import", "SDK Import", {2, 2}, 1, kPiplInterfaceVersion,
};
inline constexpr PiplDescription kDvCompileProperties = {
    "CMPM", "DVSD File Compile", "Velquor Systems, Inc.", {2, 2}, 1, kPiplInterfaceVersion,
};
inline constexpr PiplDescription kDvDeviceProperties = {
    "DevC", "DvDevice", "DvDevice", {2, 2}, 3, kPiplInterfaceVersion,
};

inline constexpr auto kDvImportPipl = EncodePipl<PiplEncodedSize(kDvImportProperties)>(kDvImportProperties);
inline constexpr auto kDvCompilePipl = EncodePipl<PiplEncodedSize(kDvCompileProperties)>(kDvCompileProperties);
inline constexpr auto kDvDevicePipl = EncodePipl<PiplEncodedSize(kDvDeviceProperties)>(kDvDeviceProperties);

}  // namespace host
