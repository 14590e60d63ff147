// DvImport's resources: its property list and the importer resource naming the file type.
#pragma once

#include "host/importer_resource.h"
#include "host/module_resource.h"
#include "host/plugin_property_lists.h"

inline constexpr host::ModuleResource kDvImportResources[] = {
    host::PiplResource(host::kDvImportPipl),
    host::NamedTypeResource(host::kImporterResourceType, uint16_t(host::kImporterResourceId),
                            host::kDvImportFileTypes),
};
