// What `dvhost export` was asked for, read from its command line before anything is opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CommandLine;

struct ExportOptions {
    std::string output;
    std::string pluginFolder;
    std::optional<std::string> videoIn;  // raw frames: a file, a pipe, "-"
    std::optional<std::string> audioIn;  // raw sound: a file, a pipe, "-"
    std::optional<std::string> movie;    // --from
    int32_t startFrame = 0;
    std::optional<int32_t> frames;  // --frames; the input's length without it
    bool pad = false;
    bool json = false;
    bool quiet = false;  // nothing but errors on either output
};

inline constexpr char kExportUsage[] =
    "usage: dvhost export OUT.avi [--frames N] [--start S] [--video-in FILE|-] [--audio-in FILE|-] "
    "[--pad] [--json] [--quiet]\n"
    "       dvhost export OUT.avi --from MOVIE [--frames N] [--start S] [--pad] [--json] [--quiet]";

// False with `error` set for a malformed line: the usage when there is not one output, else
// what is wrong with the option.
bool ParseExportOptions(const CommandLine& args, ExportOptions* options, std::string* error);
