// The timeline a command exports: the built-in pattern and tone, or raw pictures and sound
// from files (--video-in, --audio-in), and the frame range (--start, --frames).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "timeline_sources.h"

class CommandLine;

struct Timeline {
    std::unique_ptr<PictureSource> picture;
    std::unique_ptr<SoundSource> sound;
    int32_t startFrame = 0;
    int32_t frameCount = 0;
};

inline constexpr int32_t kDefaultExportFrames = 150;  // five seconds

// False with `error` set for a bad option or an input file that cannot be read.
bool TimelineFromOptions(const CommandLine& args, Timeline* timeline, std::string* error);
