// GoogleTest expectations on a written AVI file: its layout as the RIFF walker sees it, and
// what ffprobe and ffmpeg give back from it.
#pragma once

#include <string>
#include <vector>

#include "platform/media/avi/avi_writer_types.h"
#include "tests/media/avi_test_support.h"

namespace dvmedia::avitest {

// The file holds exactly `expected` (per stream, in write order), within the RIFF limit, and
// idx1, the super indexes and the standard indexes all point at those chunks; the headers count
// them. Stream 0 is the video stream.
void ExpectLayoutHolds(const Bytes& file, const std::vector<AviStreamDesc>& descs,
                       const std::vector<std::vector<const Bytes*>>& expected, const AviWriterConfig& config);

// ffprobe reports NTSC DV (and 32 kHz stereo PCM when `pcm` is given) with the exact counts and
// no warning; ffmpeg decodes it silently and gives back exactly these frames and samples.
void ExpectFfmpegReadsBack(const std::string& path, const std::vector<Bytes>& video, const Bytes* pcm);

}  // namespace dvmedia::avitest
