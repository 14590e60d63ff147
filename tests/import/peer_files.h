// DV AVI files written by the real peers, made once per build by the peers' generator
// (tests/support/make_peer_media.sh): ffmpeg's AVI writer (type-2, 48 and 32 kHz), dvgrab's
// (type-1, type-2, OpenDML) fed a raw DV stream from ffmpeg, and the refusals built from them
// (another codec, a handler in capitals, no sound stream, not an AVI, truncated, corrupt).
// Each peer's own decode is the reference:
// the pictures as ffmpeg decodes them to BGRA, the sound as ffmpeg extracts it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/peer_media.h"
#include "tests/support/temp_dir.h"

namespace importtest {

struct PeerFile {
    std::string name;       // what the tests call it
    std::string path;
    int32_t sampleRate;     // its sound's true rate
    bool interleaved;       // type-1: the sound inside the DV frames
};
inline void PrintTo(const PeerFile& peer, std::ostream* out) { *out << peer.name; }

// The folder the files live in; empty when ffmpeg or dvgrab is missing (the tests then stop).
const std::string& PeerFolder();
// The file called `name`: "ffmpeg-48k", "ffmpeg-32k", "dvgrab-type1", "dvgrab-type2",
// "dvgrab-opendml"; the refusals "mjpeg", "capital-handler", "no-sound", "not-avi",
// "raw-dv", "truncated-header", "corrupt-riff"; "no-sample-size" (ffmpeg-32k whose sound
// header gives no sample size); the other DV systems "pal", "dvcpro-hd" and NTSC "dv50";
// sound of other formats "sound-mono", "sound-quad", "sound-u8", "sound-s24", "sound-mp3";
// lying lengths "length-50m", "length-all-ones", "length-sign-bit", "length-zero" (of
// ffmpeg-32k, 45 frames) and the same of dvgrab-opendml prefixed "opendml-"; "broken-rate"
// (ffmpeg-32k with a video rate of 1/1000); "index-past-end" (ffmpeg-32k whose index puts its
// pictures from frame 10 on past the end of the file), "sound-index-past-end" (the same for
// all its sound chunks), "sound-unknown" (ffmpeg-32k with a sound format tag no decoder knows).
std::string PeerPath(const std::string& name);
const std::vector<PeerFile>& ImportablePeers();

// Every frame as ffmpeg decodes it: W x H BGRA, top row first, frames one after another.
std::vector<uint8_t> FfmpegFrames(const std::string& path, int* frameCount);
// The first sound stream as ffmpeg converts it to s16le stereo at its own rate.
std::vector<uint8_t> FfmpegStereoSound(const std::string& path);
// Frame `frame` alone as ffmpeg decodes it after seeking to it (BGRA, top row first).
std::vector<uint8_t> FfmpegFrameAt(const std::string& path, int frame);
// The first sound stream as ffmpeg extracts it: s16le stereo at its own rate.
std::vector<uint8_t> FfmpegSound(const std::string& path);
bool ToolAvailable(const std::string& tool);

// Runs `command` through the shell; true when it exited 0.
bool RunShell(const std::string& command);

}  // namespace importtest

// Stops the test when the peers' files could not be made: a skip, or under CI a failure
// (tests/support/peer_media.h).
#define DV_NEEDS_PEER_FILES()                                                                       \
    do {                                                                                            \
        if (::importtest::PeerFolder().empty()) {                                                   \
            DV_NEEDS_PEER_TOOL("ffmpeg and dvgrab are needed to make the peer files: " +            \
                               ::dvtest::PeerMediaProblem());                                       \
        }                                                                                           \
    } while (0)
