// DvImport's resources: its version, its property list and the importer resource naming the
// file type.
#pragma once

#include "common/suite_version.h"
#include "host/importer_resource.h"
#include "host/module_resource.h"
#include "host/plugin_property_lists.h"

inline constexpr host::VersionDescription kDvImportVersion = {
    {DV_SUITE_VERSION_MAJOR, DV_SUITE_VERSION_MINOR, DV_SUITE_VERSION_PATCH, 0},
    DV_SUITE_VERSION_TEXT, "DV AVI import plug-in", "DvImport.prm"};
// The encoded size is a template argument, so the compiler derives it from the same description
// that is then encoded; a changed text cannot leave the two out of step.
inline constexpr auto kDvImportVersionBytes =
    host::EncodeVersion<host::VersionEncodedSize(kDvImportVersion)>(kDvImportVersion);

// The version entry is built from the encoded bytes above, not from the description, so those must
// be defined first.
inline constexpr host::ModuleResource kDvImportResources[] = {
    host::VersionResource(kDvImportVersionBytes),
    host::PiplResource(host::kDvImportPipl),
    host::NamedTypeResource(host::kImporterResourceType, uint16_t(host::kImporterResourceId),
                            host::kDvImportFileTypes),
};
