// The timeline a command exports: the built-in pattern and tone, or raw pictures and sound
// from files or pipes (--video-in, --audio-in), and the frame range (--start, --frames).
// Without --frames the range is the input's length; a range the input cannot fill (a --frames
// or a --start past its end) is refused unless --pad asks for black pictures and silence past
// its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/dvhost/timeline/timeline_sources.h"

struct ExportOptions;
class RawPictureFile;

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
    // The pictures when they are raw frames (owned by `picture`), for what is found as they are read.
    const RawPictureFile* rawPicture = nullptr;
};

inline constexpr int32_t kDefaultExportFrames = 150;  // five seconds

// False with `error` set for an input that cannot be read or a range it cannot fill.
bool TimelineFromOptions(const ExportOptions& options, Timeline* timeline, std::string* error);

// Why an export of a stream is refused when its sound ended before its pictures did (a range
// the inputs cannot fill, found only as the stream is read): the same rule, and the numbers,
// as for files. `framesWithSound`: the frames rendered with their sound.
std::string ShortSoundRefusal(const ExportOptions& options, const Timeline& timeline,
                              int64_t framesWithSound);
