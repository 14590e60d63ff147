// DvDevice's resources: its version, its property list.
#pragma once

#include "common/suite_version.h"
#include "host/module_resource.h"
#include "host/plugin_property_lists.h"

inline constexpr host::VersionDescription kDvDeviceVersion = {
    {DV_SUITE_VERSION_MAJOR, DV_SUITE_VERSION_MINOR, DV_SUITE_VERSION_PATCH, 0},
    DV_SUITE_VERSION_TEXT, "DV camcorder device control plug-in", "DvDevice.prm"};
inline constexpr auto kDvDeviceVersionBytes =
    host::EncodeVersion<host::VersionEncodedSize(kDvDeviceVersion)>(kDvDeviceVersion);

inline constexpr host::ModuleResource kDvDeviceResources[] = {
    host::VersionResource(kDvDeviceVersionBytes),
    host::PiplResource(host::kDvDevicePipl),
};
