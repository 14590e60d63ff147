// Staging video capture devices for a test: a registry of the test's own, the category's
// instance keys written as dv_devices.h describes them, and the simulated deck's tape file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace dvtest {

struct StagedDevice {
    std::string instance;
    std::optional<std::string> friendlyName;  // none: the name cannot be read
    std::string clsid;                        // registry form; empty: no CLSID value
    std::optional<DWORD> present;
    std::optional<DWORD> deckControl;
    std::optional<DWORD> tapeFrames;
    std::optional<DWORD> cassette;
};

// A camcorder device as the staged lists use it.
StagedDevice Camcorder(const std::string& instance, const std::string& name = "Microsoft DV Camera and VCR");
// A capture device of some other kind (its class is never bound).
StagedDevice OtherCamera(const std::string& instance, const std::string& name);

// Points the platform at a registry file inside `dir`.
void UseRegistryIn(const TempDir& dir);
// Writes the category's Instance key with exactly `devices` (none: an empty category).
void StageDevices(const std::vector<StagedDevice>& devices);
// The tape file of `instance` in `dir`, holding `tracks` and the stop mode.
void StageTape(const TempDir& dir, const std::string& instance, double tracks);

}  // namespace dvtest
