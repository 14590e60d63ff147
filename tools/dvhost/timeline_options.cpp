#include "timeline_options.h"

#include <cstdint>

#include "command_line.h"
#include "commands.h"
#include "raw_picture_file.h"
#include "raw_sound_file.h"
#include "test_pattern_picture.h"
#include "tone_sound.h"

bool TimelineFromOptions(const CommandLine& args, Timeline* timeline, std::string* error) {
    std::optional<long long> start;
    std::optional<long long> frames;
    if (!args.IntValue("start", 0, INT32_MAX, &start, error)) return false;
    if (!args.IntValue("frames", 0, INT32_MAX, &frames, error)) return false;
    timeline->startFrame = int32_t(start.value_or(0));

    const auto videoIn = args.Value("video-in");
    const auto audioIn = args.Value("audio-in");
    int64_t available = -1;  // frames the picture file holds from the start frame on
    if (videoIn) {
        auto file = std::make_unique<RawPictureFile>();
        if (!file->Open(*videoIn, error)) return false;
        if (file->HasPartialFrame()) {
            Diagnose(*videoIn + " ends with a partial frame; it is left out");
        }
        available = file->FrameCount() - timeline->startFrame;
        if (available < 0) available = 0;
        timeline->picture = std::move(file);
    } else {
        timeline->picture = std::make_unique<TestPatternPicture>();
    }
    if (audioIn) {
        auto file = std::make_unique<RawSoundFile>();
        if (!file->Open(*audioIn, error)) return false;
        timeline->sound = std::move(file);
    } else if (videoIn) {
        timeline->sound = std::make_unique<SilentSound>();
    } else {
        timeline->sound = std::make_unique<ToneSound>();
    }

    if (frames) {
        timeline->frameCount = int32_t(*frames);
    } else if (available >= 0) {
        timeline->frameCount = int32_t(available < INT32_MAX ? available : INT32_MAX);
    } else {
        timeline->frameCount = kDefaultExportFrames;
    }
    if (int64_t(timeline->startFrame) + timeline->frameCount > INT32_MAX) {
        *error = "--start plus --frames passes the host's last frame number";
        return false;
    }
    if (timeline->frameCount == 0) {
        *error = videoIn ? "no frames to export: " + *videoIn + " holds none from frame " +
                               std::to_string(timeline->startFrame)
                         : "--frames 0: nothing to export";
        return false;
    }
    return true;
}
