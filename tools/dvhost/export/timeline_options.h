// The timeline a command exports: the built-in pattern and tone, or raw pictures and sound
// from files or pipes (--video-in, --audio-in), and the frame range (--start, --frames).
// Without --frames the range is the input's length; a range the input cannot fill is refused
// unless --pad asks for black pictures and silence past its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/dvhost/timeline/timeline_sources.h"

class CommandLine;

struct Timeline {
    std::unique_ptr<PictureSource> picture;
    std::unique_ptr<SoundSource> sound;
    int32_t startFrame = 0;
    int32_t frameCount = 0;
    // The length is a stream's, found as it is read: frameCount is the most the host can
    // number, and the export ends where the stream does.
    bool openLength = false;
    // --frames named a count that a stream must fill.
    bool countAsked = false;
};

inline constexpr int32_t kDefaultExportFrames = 150;  // five seconds

// False with `error` set for a bad option, an input that cannot be read or a range it cannot
// fill.
bool TimelineFromOptions(const CommandLine& args, Timeline* timeline, std::string* error);
