// DvDevice's resources: its property list.
#pragma once

#include "host/module_resource.h"
#include "host/plugin_property_lists.h"

inline constexpr host::ModuleResource kDvDeviceResources[] = {
    host::PiplResource(host::kDvDevicePipl),
};
