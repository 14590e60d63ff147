// The device part of dvhost demo: connect to the camcorder, play it for a moment, show the
// position advance, stop it.
#pragma once

#include <cstdint>
#include <string>

#include "tools/dvhost/cli/json_value.h"

struct DeviceDemoReport {
    bool ok = false;
    std::string failure;
    std::string pluginPath;
    int32_t startFrames = 0;
    int32_t playedFrames = 0;  // after playing for `seconds`
    int32_t heldFrames = 0;    // a moment after stop
    double seconds = 0;

    JsonValue ToJson() const;
    void Print() const;
};

DeviceDemoReport RunDeviceDemo(const std::string& pluginFolder);
