// What a timeline is made of: a picture and a sound for every frame index. One call per frame;
// each source writes whole buffers.
#pragma once

#include <cstdint>
#include <string>

#include "common/dv_facts.h"

inline constexpr int kPictureWidth = dv::kNtsc.width;
inline constexpr int kPictureHeight = dv::kNtsc.height;
inline constexpr int kHostRowBytes = kPictureWidth * 4;  // B, G, R, X per pixel, no row gap
inline constexpr int kTimelineSampleRate = dv::kExportSampleRate;

// A source's length in frames from frame 0: a count, endless for a generated source, unknown
// for a stream whose end is found by reading it.
inline constexpr int64_t kEndlessSource = INT64_MAX;
inline constexpr int64_t kUnknownLength = -1;

// The most frames a picture source's caller holds lent at once (see PictureSource::Lend).
inline constexpr int kMostLentPictures = 4;

class PictureSource {
public:
    virtual ~PictureSource() = default;
    // Draws frame `frame` into `bgrx`, bottom row first, kHostRowBytes per row. False when the
    // picture cannot be had: a read error, or a stream that ended before it (`Ended()`);
    // `Error()` says why.
    virtual bool Render(int64_t frame, uint8_t* bgrx) = 0;
    // Frame `frame` where the source holds it already, laid out as Render draws it, instead
    // of a copy: for a caller that asks for frames in order and holds the pictures of at most
    // the last `held` (at most kMostLentPictures) asked for. The picture is not to be written
    // and stays until `held` later frames have been asked for. Null when the source has
    // nothing to lend: Render draws the frame then, or says why it cannot.
    virtual const uint8_t* Lend(int64_t /*frame*/, int /*held*/) { return nullptr; }
    virtual std::string Describe() const = 0;
    virtual std::string Error() const { return {}; }
    virtual int64_t FrameCount() const { return kEndlessSource; }
    virtual bool Ended() const { return false; }
};

class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Writes `sampleFrames` stereo 16-bit sample frames of frame `frame`, which starts at
    // sample dv::AudioSamplesBefore(frame, 32000). False as for a picture.
    virtual bool Render(int64_t frame, int16_t* stereo, int32_t sampleFrames) = 0;
    virtual std::string Describe() const = 0;
    virtual std::string Error() const { return {}; }
    // Sample frames at 32000 Hz from sample 0.
    virtual int64_t SampleCount() const { return kEndlessSource; }
    virtual bool Ended() const { return false; }
};
