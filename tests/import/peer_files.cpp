#include "common/dv_facts.h"
#include "tests/import/peer_files.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include <unistd.h>

#include "tests/support/peer_media.h"
#include "tests/support/run_command.h"

namespace importtest {
namespace {

using dvtest::ShellQuote;

std::string Ffmpeg(const std::string& args) { return "ffmpeg -nostdin -v error -y " + args; }

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string& CacheFolder() { return dvtest::PeerMediaLocation(); }

// ffmpeg's output for `path`, kept next to a file of the build's folder (written under another
// name first, so that a process that finds it finds it whole), made afresh for any other file.
std::vector<uint8_t> FfmpegOutput(const std::string& path, const std::string& suffix, const std::string& args) {
    const bool cached = path.rfind(CacheFolder() + "/", 0) == 0;
    dvtest::TempDir scratch;
    const std::string out = cached ? path + suffix : scratch.File("out" + suffix);
    if (cached && std::filesystem::exists(out)) return ReadAll(out);
    const std::string partial = cached ? out + ".part" + std::to_string(getpid()) : out;
    RunShell(Ffmpeg(args + ShellQuote(partial)));
    if (cached) {
        std::error_code ec;
        std::filesystem::rename(partial, out, ec);
        if (ec) return {};
    }
    return ReadAll(out);
}

}  // namespace

bool RunShell(const std::string& command) { return dvtest::RunCommand(command).exitCode == 0; }

bool ToolAvailable(const std::string& tool) { return RunShell("command -v " + tool + " >/dev/null"); }

const std::string& PeerFolder() { return dvtest::PeerMediaFolder(); }

// The paths alone: listing the tests makes no file.
std::string PeerPath(const std::string& name) { return CacheFolder() + "/" + name + ".avi"; }

const std::vector<PeerFile>& ImportablePeers() {
    static const std::vector<PeerFile> peers = {
        {"ffmpeg-48k", PeerPath("ffmpeg-48k"), 48000, false},
        {"ffmpeg-32k", PeerPath("ffmpeg-32k"), 32000, false},
        {"dvgrab-type1", PeerPath("dvgrab-type1"), 48000, true},
        {"dvgrab-type2", PeerPath("dvgrab-type2"), 48000, false},
        {"dvgrab-opendml", PeerPath("dvgrab-opendml"), 48000, false},
    };
    return peers;
}

std::vector<uint8_t> FfmpegFrames(const std::string& path, int* frameCount) {
    std::vector<uint8_t> frames =
        FfmpegOutput(path, ".bgra", "-i " + ShellQuote(path) + " -map 0:v:0 -f rawvideo -pix_fmt bgra ");
    *frameCount = int(frames.size() / size_t(dv::kHostFrameBytes));
    return frames;
}

std::vector<uint8_t> FfmpegFrameAt(const std::string& path, int frame) {
    // Every DV frame is a key frame; ffmpeg's exact seek gives the first frame that starts at or
    // after the time, so aim a tenth of a millisecond before frame k starts.
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.6f", std::max(0.0, frame * 1001.0 / 30000.0 - 0.0001));
    return FfmpegOutput(path, ".frame" + std::to_string(frame) + ".bgra",
                        std::string("-ss ") + seconds + " -i " + ShellQuote(path) +
                            " -map 0:v:0 -frames:v 1 -f rawvideo -pix_fmt bgra ");
}

std::vector<uint8_t> FfmpegSound(const std::string& path) {
    return FfmpegOutput(path, ".s16", "-i " + ShellQuote(path) + " -map 0:a:0 -f s16le -c:a pcm_s16le ");
}

std::vector<uint8_t> FfmpegStereoSound(const std::string& path) {
    return FfmpegOutput(path, ".stereo.s16", "-i " + ShellQuote(path) + " -map 0:a:0 -ac 2 -f s16le -c:a pcm_s16le ");
}

}  // namespace importtest
