#include "tools/dvhost/export/timeline_options.h"

#include <cinttypes>
#include <cstdio>

#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/timeline/movie_module.h"
#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/timeline/raw_picture_file.h"
#include "tools/dvhost/timeline/raw_sound_file.h"
#include "tools/dvhost/timeline/test_pattern_picture.h"
#include "tools/dvhost/timeline/tone_sound.h"

namespace {

std::string Seconds(int64_t samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", double(samples) / kTimelineSampleRate);
    return text;
}

// Whole frames of sound that `samples` hold from frame `start` on.
int64_t FramesOfSound(int64_t samples, int32_t start) {
    int64_t frames = 0;
    while (dv::AudioSamplesBefore(start + frames + 1, kTimelineSampleRate) <= samples &&
           start + frames < INT32_MAX) {
        ++frames;
    }
    return frames;
}

std::string RangeText(int32_t start, int64_t count) {
    return "frames " + std::to_string(start) + " to " + std::to_string(start + count - 1);
}

// A stream that holds nothing from the start frame on is refused before the export, as an
// empty file is: it is read up to there.
bool StreamReaches(int reached, const std::string& what, const std::string& readError, int32_t start,
                   std::string* error) {
    if (reached > 0) return true;
    *error = reached < 0 ? readError
                         : "no frames to export: " + what + " ended before frame " + std::to_string(start);
    return false;
}

bool OpenInputs(const CommandLine& args, bool pad, Timeline* timeline, std::string* error) {
    const auto videoIn = args.Value("video-in");
    const auto audioIn = args.Value("audio-in");
    if (const auto movie = args.Value("from")) {
        if (videoIn || audioIn) {
            *error = "--from takes the pictures and the sound from the movie; leave out --video-in and --audio-in";
            return false;
        }
        return OpenMovieSources(*movie, &timeline->picture, &timeline->sound, error);
    }
    if (videoIn && audioIn && *videoIn == "-" && *audioIn == "-") {
        *error = "--video-in and --audio-in cannot both read standard input";
        return false;
    }
    if (videoIn) {
        auto file = std::make_unique<RawPictureFile>();
        if (!file->Open(*videoIn, pad, error)) return false;
        if (file->HasPartialFrame()) Diagnose(*videoIn + " ends with a partial frame; it is left out");
        const int32_t start = timeline->startFrame;
        if (file->FrameCount() == kUnknownLength &&
            !StreamReaches(file->HasFrameAt(start), file->Describe(), file->ReadError(), start, error)) {
            return false;
        }
        timeline->picture = std::move(file);
    } else {
        timeline->picture = std::make_unique<TestPatternPicture>();
    }
    if (audioIn) {
        auto file = std::make_unique<RawSoundFile>();
        if (!file->Open(*audioIn, pad, error)) return false;
        const int32_t start = timeline->startFrame;
        if (!videoIn && file->SampleCount() == kUnknownLength &&
            !StreamReaches(file->HasSoundAt(start), file->Describe(), file->ReadError(), start, error)) {
            return false;
        }
        timeline->sound = std::move(file);
    } else if (videoIn) {
        timeline->sound = std::make_unique<SilentSound>();
    } else {
        timeline->sound = std::make_unique<ToneSound>();
    }
    return true;
}

// The frames each input holds from the start frame: a count, endless, or unknown (a stream).
int64_t PictureFramesFrom(const PictureSource& p, int32_t start) {
    const int64_t n = p.FrameCount();
    if (n == kEndlessSource || n == kUnknownLength) return n;
    return n > start ? n - start : 0;
}

int64_t SoundFramesFrom(const SoundSource& s, int32_t start) {
    const int64_t n = s.SampleCount();
    if (n == kEndlessSource || n == kUnknownLength) return n;
    return FramesOfSound(n, start);
}

}  // namespace

bool TimelineFromOptions(const CommandLine& args, Timeline* timeline, std::string* error) {
    std::optional<long long> start;
    std::optional<long long> frames;
    if (!args.IntValue("start", 0, INT32_MAX, &start, error)) return false;
    if (!args.IntValue("frames", 1, INT32_MAX, &frames, error)) return false;
    timeline->startFrame = int32_t(start.value_or(0));
    const int32_t first = timeline->startFrame;
    const bool pad = args.Flag("pad");
    if (!OpenInputs(args, pad, timeline, error)) return false;

    // The pictures' input: raw frames or a movie.
    const auto videoIn = args.Value("from") ? args.Value("from") : args.Value("video-in");
    const auto audioIn = args.Value("audio-in");
    const int64_t pictureFrames = PictureFramesFrom(*timeline->picture, first);
    const int64_t soundFrames = SoundFramesFrom(*timeline->sound, first);

    // An input that holds nothing from the start frame on is refused even with --pad: there
    // is nothing of it to export.
    if (videoIn && pictureFrames == 0) {
        const int64_t held = timeline->picture->FrameCount();
        *error = held == 0 ? "no frames to export: " + *videoIn + " holds none"
                           : "no frames to export: " + *videoIn + " holds " + std::to_string(held) +
                                 " frames (0 to " + std::to_string(held - 1) + "); --start " +
                                 std::to_string(first) + " is past its end";
        return false;
    }
    if (audioIn && !videoIn && !frames && soundFrames == 0) {
        const int64_t held = timeline->sound->SampleCount();
        *error = "no frames to export: " + *audioIn + " holds " + std::to_string(held) +
                 " sample frames (" + Seconds(held) + "), not one whole frame of sound from frame " +
                 std::to_string(first);
        return false;
    }

    // The length the inputs give: the picture's, else the sound's, else the default.
    int64_t length;
    if (frames) {
        length = *frames;
        timeline->countAsked = true;
    } else if (videoIn) {
        length = pictureFrames;
    } else if (audioIn) {
        length = soundFrames;
    } else {
        length = kDefaultExportFrames;
    }
    if (length == kUnknownLength) {
        timeline->openLength = true;
        length = int64_t(INT32_MAX) - first;
    }
    if (int64_t(first) + length > INT32_MAX) {
        *error = "--start plus --frames passes the host's last frame number";
        return false;
    }
    timeline->frameCount = int32_t(length);
    if (timeline->openLength || pad) return true;

    // A range the inputs cannot fill, with the numbers.
    if (pictureFrames != kEndlessSource && pictureFrames != kUnknownLength && pictureFrames < length) {
        const int64_t held = timeline->picture->FrameCount();
        *error = "--frames " + std::to_string(length) + " from frame " + std::to_string(first) + " asks for " +
                 RangeText(first, length) + ", but " + *videoIn + " holds " + std::to_string(held) +
                 " frames (0 to " + std::to_string(held - 1) + "); ask for at most " +
                 std::to_string(pictureFrames) + ", or add --pad for black pictures past its end";
        return false;
    }
    if (soundFrames != kEndlessSource && soundFrames != kUnknownLength && soundFrames < length) {
        const int64_t held = timeline->sound->SampleCount();
        const int64_t needed = dv::AudioSamplesBefore(int64_t(first) + length, kTimelineSampleRate);
        *error = RangeText(first, length) + " need sound up to sample " + std::to_string(needed) + " (" +
                 Seconds(needed) + "), but " + *audioIn + " holds " + std::to_string(held) +
                 " sample frames (" + Seconds(held) + ", " + std::to_string(soundFrames) +
                 " frames from frame " + std::to_string(first) + "); add --pad for silence past its end";
        return false;
    }
    return true;
}
