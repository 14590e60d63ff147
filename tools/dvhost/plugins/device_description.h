// What the host learns from a device-control plug-in without touching the camera: start-up,
// the feature word, shutdown.
#pragma once

#include <cstdint>

#include "host/device_records.h"
#include "tools/dvhost/cli/json_value.h"

struct DeviceDescription {
    int16_t startupResult = -1;
    int32_t featureFlags = 0;
    int16_t shutdownResult = -1;

    JsonValue ToJson() const;
};

DeviceDescription AskDevice(host::DeviceEntryFn entry);
