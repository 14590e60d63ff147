// DV facts shared by every subsystem: the picture, timing and sound constants of
// NTSC DV (SMPTE 314M / IEC 61834, 525/60 system) as the suite writes and reads it.
#pragma once

#include <cstdint>

namespace dv {

struct SystemFacts {
    int32_t width;             // active picture width in pixels
    int32_t height;            // active picture height in lines
    int32_t frameRateNum;      // exact frame rate as a fraction: 30000/1001 for 525/60
    int32_t frameRateDen;
    int64_t avgTimePerFrame;   // 100-ns units per frame, rounded as DirectShow declares it
    int32_t bytesPerFrame;     // compressed DIF bytes per frame: 10 DIF sequences of 150 blocks x 80 bytes
    int32_t difSequences;      // DIF sequences per frame (10 for 525/60, 12 for 625/50)
};

// 525/60 ("NTSC"), the only system the suite exports.
inline constexpr SystemFacts kNtsc = {
    720, 480, 30000, 1001, 333667, 120000, 10,
};

// Tape: a 525/60 frame is recorded on 10 helical tracks, so a deck's absolute track number
// (ATN) advances by 10 per frame.
inline constexpr uint32_t kTracksPerFrame = 10;

inline constexpr uint32_t kFourccDvsd = 0x64737664;   // 'd','v','s','d' as stored in a file (LE bytes 64 76 73 64)
inline constexpr int32_t kRgb24FrameBytes = kNtsc.width * kNtsc.height * 3;  // 1,036,800: the export's frame buffer
inline constexpr int32_t kHostFrameBytes = kNtsc.width * kNtsc.height * 4;   // a host frame: 32-bit pixels, no row gap

// The export's source filter (DvFeed). It stamps each sample with a whole number of
// milliseconds, 33 ms (330000 units of 100 ns), and its video type declares the 30 fps
// rounding, 333333 units per frame; neither is the exact 333667 of kNtsc.avgTimePerFrame.
inline constexpr int32_t kFeedSampleMillis = 33;
inline constexpr int64_t kFeedSampleDuration = int64_t(kFeedSampleMillis) * 10000;  // 100-ns units
inline constexpr int64_t kFeedDeclaredTimePerFrame = 333333;                      // 100-ns units
// The export's sound rate, one of DV's three (48000, 44100, 32000 Hz): what the export plug-in
// declares to the host and DvFeed's audio type carries.
inline constexpr int32_t kExportSampleRate = 32000;

// Sound: 16-bit stereo PCM; a sample frame is 4 bytes.
inline constexpr int32_t kAudioBlockAlign = 4;
// 16-bit stereo at 32000 Hz: the export stream's rate, and the importer's until a file says otherwise.
inline constexpr int32_t kAudioBytesPerSecond32k = 32000 * kAudioBlockAlign;

// Sample frames in frame k of a 525/60 stream at `rate` Hz: the exact count is
// rate * 1001 / 30000 per frame (1067.73 at 32 kHz, 1601.6 at 48 kHz), so frames carry
// the floor or the ceiling such that the running total never drifts from the exact one.
// The pattern repeats every 15 frames at 32 kHz (16016 samples) and every 5 at 48 kHz (8008).
inline constexpr int64_t AudioSamplesBefore(int64_t frame, int32_t rate) {
    return frame * rate * 1001 / 30000;
}
inline constexpr int32_t AudioSamplesInFrame(int64_t frame, int32_t rate) {
    return static_cast<int32_t>(AudioSamplesBefore(frame + 1, rate) - AudioSamplesBefore(frame, rate));
}
// The longest frame of sound at 32 kHz: 1068 sample frames, 4272 bytes.
inline constexpr int32_t kMaxAudioSamplesPerFrame32k = 1068;
inline constexpr int32_t kMaxAudioBytesPerFrame32k = kMaxAudioSamplesPerFrame32k * kAudioBlockAlign;

static_assert(kRgb24FrameBytes == 1036800);
static_assert(kFeedSampleDuration == 330000);
static_assert(AudioSamplesBefore(15, 32000) == 16016);
static_assert(AudioSamplesInFrame(0, 32000) == 1067);
static_assert(AudioSamplesBefore(5, 48000) == 8008);

}  // namespace dv
