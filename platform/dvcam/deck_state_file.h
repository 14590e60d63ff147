// Where a simulated deck keeps its tape between runs, and the file's text form (dv_devices.h).
// Several processes may drive one deck: each change is made under the file's lock (a file
// beside it, see platform/support/state_file.h) on the state the file holds at that moment.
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

// The file a deck of `path` reads and replaces (`path` through its symbolic links). False,
// with the reason in words, for a name that is neither a regular file nor new: a FIFO would
// block the reader, a folder cannot be replaced.
bool ResolveDeckStatePath(const std::string& path, std::string* target, std::string* why);
// The file's bytes; false when it is missing, unreadable or not a regular file. Never blocks.
bool ReadDeckStateText(const std::string& target, std::string* text);
// False when the text holds no usable track; the deck then keeps what it has.
bool ParseDeckState(const std::string& text, DeckSnapshot* snapshot);
std::string FormatDeckState(const DeckSnapshot& snapshot);
// Written whole through a temporary file beside `target` and a rename, so a reader never sees
// half a state.
bool WriteDeckStateText(const std::string& target, const std::string& text);
int64_t UnixMillisecondsNow();

}  // namespace dvcam
