// The real DV AVI files the importer's platform tests read, made once per build by the peers'
// generator (tests/support/make_peer_media.sh): ffmpeg's (type-2 with 48 kHz and 32 kHz PCM)
// and dvgrab's (type-1, and type-2 with OpenDML indexes), each with ffmpeg's own decode of its
// pictures (BGR24) and of its sound (s16le) to compare with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/dv_facts.h"

namespace amstreamtest {

using Bytes = std::vector<uint8_t>;

struct MediaFile {
    std::string name;
    std::string path;
    int frames = 0;           // as ffmpeg counts them
    int sampleRate = 0;
    std::string picturesPath; // ffmpeg's decode, frames of 720 x 480 x 3 bytes, top row first
    std::string sound;        // ffmpeg's extraction, s16le stereo

    // The decode, read when a test first asks: most tests of a process need none of it.
    const std::string& Pictures() const;

private:
    mutable std::string pictures_;
    mutable bool picturesRead_ = false;
};

// Empty when ffmpeg or dvgrab is missing or failed, else what failed.
const std::string& MediaFilesProblem();
const MediaFile& Type2At48k();
const MediaFile& Type2At32k();
const MediaFile& Type1At48k();
const MediaFile& Type2OpenDml();  // dvgrab -opendml: 'indx', 'ix00' and 'dmlh', no 'idx1'
const MediaFile& Type2ByDvgrab(); // dvgrab -format dv2: 'idx1' only
// Raw DV frames (120000 bytes each) with 48 kHz sound, for files built by hand.
const std::string& RawDvPath();

std::string ReadWhole(const std::string& path);
bool WriteWhole(const std::string& path, const std::string& bytes);
// A scratch folder for the test process.
std::string ScratchFile(const std::string& name);
// A file of the build's media folder, kept from one test process to the next.
std::string CachedFile(const std::string& name);

constexpr int kFrameBytes = dv::kRgb24FrameBytes;

}  // namespace amstreamtest
