// Raw inputs for dvhost export tests: BGRA frames and s16le stereo sound as a user makes
// them with ffmpeg, in small files of known content.
#pragma once

#include <cstdint>
#include <string>

namespace dvhosttest {

inline constexpr int kRawFrameBytes = 720 * 4 * 480;

// `frames` frames, frame i grey, of the byte value 80 + 40 i (modulo 160), so frames are told apart.
void WriteRawFrames(const std::string& path, int frames);
// `samples` stereo sample frames, both channels holding (i * 37) as 16-bit values.
void WriteRawSound(const std::string& path, int64_t samples);

}  // namespace dvhosttest
