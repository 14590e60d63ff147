// DvCompile's resources: its version, its property list.
#pragma once

#include "common/suite_version.h"
#include "host/module_resource.h"
#include "host/plugin_property_lists.h"

inline constexpr host::VersionDescription kDvCompileVersion = {
    {DV_SUITE_VERSION_MAJOR, DV_SUITE_VERSION_MINOR, DV_SUITE_VERSION_PATCH, 0},
    DV_SUITE_VERSION_TEXT, "DV AVI export plug-in", "DvCompile.prm"};
inline constexpr auto kDvCompileVersionBytes =
    host::EncodeVersion<host::VersionEncodedSize(kDvCompileVersion)>(kDvCompileVersion);

inline constexpr host::ModuleResource kDvCompileResources[] = {
    host::VersionResource(kDvCompileVersionBytes),
    host::PiplResource(host::kDvCompilePipl),
};
