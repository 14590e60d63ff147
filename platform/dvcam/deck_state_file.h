// Where a simulated deck keeps its tape between runs, and the file's text form (dv_devices.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace dvcam {

struct DeckSnapshot {
    double tracks = 0;        // absolute track number, fractions of a track included
    LONG mode = 0;            // ED_MODE_ value
    int64_t savedUnixMs = 0;  // wall-clock time of the save
};

// <folder of the registry file>/dvcam-<last part of the device path>.deck
std::string DeckStatePath(const std::u16string& devicePath);
// False when the file is missing or unreadable; the deck then starts at the tape's head.
bool ReadDeckState(const std::string& path, DeckSnapshot* snapshot);
// Written whole through a temporary file and a rename, so a reader never sees half a state.
bool WriteDeckState(const std::string& path, const DeckSnapshot& snapshot);
int64_t UnixMillisecondsNow();

}  // namespace dvcam
