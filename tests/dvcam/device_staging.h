// Staging video capture devices for a test: the category's instance keys written into the
// test's registry (tests/support/com_registry.h) as dv_devices.h describes them, the simulated
// deck's tape file beside it, and a deck clock the test moves by hand.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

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

// Writes the category's Instance key of the current registry with exactly `devices` (none: an
// empty category).
void StageDevices(const std::vector<StagedDevice>& devices);
// The tape file of `instance` beside the registry in `dir`, holding `tracks` and the stop mode.
void StageTape(const TempDir& dir, const std::string& instance, double tracks);

// A COM string in the ANSI code page, through the platform's own conversion.
std::string AnsiOf(const WCHAR* text);

// The deck clock for the scope: it stands still until Advance moves it.
class ManualDeckClock {
public:
    ManualDeckClock();
    ~ManualDeckClock();
    ManualDeckClock(const ManualDeckClock&) = delete;
    ManualDeckClock& operator=(const ManualDeckClock&) = delete;

    void Advance(int64_t ms) { m_now += ms; }

private:
    static LONGLONG Read(void* self);
    std::atomic<int64_t> m_now{1000000};
};

}  // namespace dvtest
