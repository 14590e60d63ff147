#include "tools/dvhost/export/timeline_options.h"

#include <cinttypes>
#include <cstdio>

#include "tools/dvhost/export/export_options.h"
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
// empty file is: it is read up to there. With --pad and --frames the range is black and
// silence past the stream's end, wherever that is.
bool StreamReaches(int reached, bool padded, const std::string& what, const std::string& readError,
                   int32_t start, std::string* error) {
    if (reached > 0 || (reached == 0 && padded)) return true;
    *error = reached < 0 ? readError
                         : "no frames to export: " + what + " ended before frame " + std::to_string(start);
    return false;
}

// Whether --pad fills the whole range: it needs a length to fill.
bool PadsTheRange(const ExportOptions& o) { return o.pad && o.frames.has_value(); }

bool OpenInputs(const ExportOptions& o, Timeline* timeline, std::string* error) {
    const int32_t start = timeline->startFrame;
    if (o.movie) return OpenMovieSources(*o.movie, o.quiet, &timeline->picture, &timeline->sound, error);
    if (o.videoIn) {
        auto file = std::make_unique<RawPictureFile>();
        if (!file->Open(*o.videoIn, o.pad, error)) return false;
        if (file->FrameCount() == kUnknownLength && !o.frames) file->SetPad(false);
        if (file->HasPartialFrame() && !o.quiet)
            Diagnose(*o.videoIn + " ends with a partial frame; it is left out");
        if (file->FrameCount() == kUnknownLength &&
            !StreamReaches(file->HasFrameAt(start), PadsTheRange(o), file->Describe(), file->ReadError(),
                           start, error)) {
            return false;
        }
        timeline->rawPicture = file.get();
        timeline->picture = std::move(file);
    } else {
        timeline->picture = std::make_unique<TestPatternPicture>();
    }
    if (o.audioIn) {
        auto file = std::make_unique<RawSoundFile>();
        if (!file->Open(*o.audioIn, o.pad, error)) return false;
        if (file->SampleCount() == kUnknownLength && !o.frames && !o.videoIn) file->SetPad(false);
        if (!o.videoIn && file->SampleCount() == kUnknownLength &&
            !StreamReaches(file->HasSoundAt(start), PadsTheRange(o), file->Describe(), file->ReadError(),
                           start, error)) {
            return false;
        }
        timeline->sound = std::move(file);
    } else if (o.videoIn) {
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

bool TimelineFromOptions(const ExportOptions& o, Timeline* timeline, std::string* error) {
    timeline->startFrame = o.startFrame;
    const int32_t first = timeline->startFrame;
    const bool pad = o.pad;
    if (!OpenInputs(o, timeline, error)) return false;

    // The pictures' input: raw frames or a movie.
    const auto videoIn = o.movie ? o.movie : o.videoIn;
    const auto audioIn = o.audioIn;
    const int64_t pictureFrames = PictureFramesFrom(*timeline->picture, first);
    const int64_t soundFrames = SoundFramesFrom(*timeline->sound, first);

    // An input that holds nothing from the start frame on has no length to give: refused
    // unless --pad fills a range --frames names.
    if (videoIn && pictureFrames == 0 && !PadsTheRange(o)) {
        const int64_t held = timeline->picture->FrameCount();
        const std::string padHint = "; --frames with --pad exports black pictures from there";
        *error = held == 0 ? "no frames to export: " + *videoIn + " holds none" + padHint
                           : "no frames to export: " + *videoIn + " holds " + std::to_string(held) +
                                 " frames (0 to " + std::to_string(held - 1) + "); --start " +
                                 std::to_string(first) + " is past its end" + padHint;
        return false;
    }
    if (audioIn && !videoIn && !o.frames && soundFrames == 0) {
        const int64_t held = timeline->sound->SampleCount();
        *error = "no frames to export: " + *audioIn + " holds " + std::to_string(held) +
                 " sample frames (" + Seconds(held) + "), not one whole frame of sound from frame " +
                 std::to_string(first);
        return false;
    }

    // The length the inputs give: the picture's, else the sound's, else the default.
    int64_t length;
    if (o.frames) {
        length = *o.frames;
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
    // A stream's length is known only at its end: the sound is held to it there
    // (ShortSoundRefusal).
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

std::string ShortSoundRefusal(const ExportOptions& o, const Timeline& timeline, int64_t framesWithSound) {
    const int32_t first = timeline.startFrame;
    const std::string sound = o.audioIn ? *o.audioIn : timeline.sound->Describe();
    const std::string pictures = timeline.picture->Describe();
    std::string text = pictures + " holds more than the " + std::to_string(framesWithSound) +
                       " frames from frame " + std::to_string(first) + " that have sound, but " + sound;
    const int64_t held = timeline.sound->SampleCount();
    if (held >= 0) {
        text += " holds " + std::to_string(held) + " sample frames (" + Seconds(held) + ", " +
                std::to_string(SoundFramesFrom(*timeline.sound, first)) + " frames from frame " +
                std::to_string(first) + ")";
    } else {
        text += " ended within the sound of frame " + std::to_string(int64_t(first) + framesWithSound);
    }
    return text + "; add --pad for silence past its end";
}
