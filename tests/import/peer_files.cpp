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

#include "tests/support/folder_lock.h"
#include "tests/support/run_command.h"

namespace importtest {
namespace {

using dvtest::ShellQuote;

constexpr char kSource[] =
    "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine=frequency=1000:sample_rate=%d ";
constexpr char kDvVideo[] = "-c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ac 2 ";

std::string Ffmpeg(const std::string& args) { return "ffmpeg -nostdin -v error -y " + args; }

std::string SourceAt(int rate, double seconds) {
    char text[256];
    std::snprintf(text, sizeof text, kSource, rate);
    return std::string(text) + "-t " + std::to_string(seconds) + " ";
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// dvgrab reads its input as a live stream: on a loaded machine it may drop frames, and now and
// then it does not exit at the end of its input and sleeps for good. A capture that takes longer
// than any should, or that lost more than the last frame (dvgrab never writes that one), is made
// again.
bool CapturedWhole(const std::string& capture, const std::string& dv) {
    std::error_code ec;
    const auto got = std::filesystem::file_size(capture, ec);
    if (ec) return false;
    const auto wanted = std::filesystem::file_size(dv, ec);
    return !ec && got + uintmax_t(dv::kNtsc.bytesPerFrame) >= wanted;
}

bool Dvgrab(const std::string& folder, const std::string& dv, const std::string& format,
            const std::string& name) {
    const std::string base = folder + "/" + name + "-";
    for (int attempt = 0; attempt < 6; ++attempt) {
        std::error_code ec;
        std::filesystem::remove(base + "001.avi", ec);
        if (!RunShell("timeout -k 5 60 dvgrab -stdin " + format + " " + ShellQuote(base) + " < " + ShellQuote(dv) +
                      " >/dev/null 2>&1") ||
            !CapturedWhole(base + "001.avi", dv)) {
            continue;
        }
        std::filesystem::rename(base + "001.avi", folder + "/" + name + ".avi", ec);
        return !ec;
    }
    return false;
}

// The strh of the first "vids" stream: its fccHandler in capitals.
bool WithCapitalHandler(const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes = ReadAll(from);
    const std::string needle = "vidsdvsd";
    for (size_t i = 0; i + needle.size() <= bytes.size(); ++i) {
        if (std::equal(needle.begin(), needle.end(), bytes.begin() + long(i))) {
            std::copy_n("DVSD", 4, bytes.begin() + long(i + 4));
            WriteAll(to, bytes);
            return true;
        }
    }
    return false;
}

// The strh of the "auds" stream with its dwSampleSize (44 bytes into the header) cleared.
bool WithoutSampleSize(const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes = ReadAll(from);
    const std::string needle = "strh";
    for (size_t i = 0; i + 8 + 48 <= bytes.size(); ++i) {
        if (std::equal(needle.begin(), needle.end(), bytes.begin() + long(i)) &&
            std::equal(bytes.begin() + long(i + 8), bytes.begin() + long(i + 12), "auds")) {
            std::fill_n(bytes.begin() + long(i + 8 + 44), 4, 0);
            WriteAll(to, bytes);
            return true;
        }
    }
    return false;
}

// Every 'strh' of `type` ("vids") in `bytes`: the offset of its body.
std::vector<size_t> StreamHeadersOf(const std::vector<uint8_t>& bytes, const char* type) {
    std::vector<size_t> found;
    for (size_t i = 0; i + 8 + 56 <= bytes.size(); ++i) {
        if (std::equal(bytes.begin() + long(i), bytes.begin() + long(i + 4), "strh") &&
            std::equal(bytes.begin() + long(i + 8), bytes.begin() + long(i + 12), type)) {
            found.push_back(i + 8);
        }
    }
    return found;
}

size_t BodyOf(const std::vector<uint8_t>& bytes, const char* fourcc) {
    for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
        if (std::equal(bytes.begin() + long(i), bytes.begin() + long(i + 4), fourcc)) return i + 8;
    }
    return 0;
}

void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The file's frame count as its headers give it (the main header's, the video stream header's
// and OpenDML's where there is one) replaced by `frames`.
bool WithLength(const std::string& from, const std::string& to, uint32_t frames) {
    std::vector<uint8_t> bytes = ReadAll(from);
    const size_t avih = BodyOf(bytes, "avih");
    const std::vector<size_t> video = StreamHeadersOf(bytes, "vids");
    if (avih == 0 || video.empty()) return false;
    Put32(&bytes, avih + 16, frames);
    Put32(&bytes, video.front() + 32, frames);
    if (const size_t dmlh = BodyOf(bytes, "dmlh")) Put32(&bytes, dmlh, frames);
    WriteAll(to, bytes);
    return true;
}

// The video stream header's rate and scale replaced: a frame rate that says nothing true.
bool WithFrameRate(const std::string& from, const std::string& to, uint32_t rate, uint32_t scale) {
    std::vector<uint8_t> bytes = ReadAll(from);
    const std::vector<size_t> video = StreamHeadersOf(bytes, "vids");
    if (video.empty()) return false;
    Put32(&bytes, video.front() + 20, scale);
    Put32(&bytes, video.front() + 24, rate);
    WriteAll(to, bytes);
    return true;
}

// The sound stream's format tag (the first field of its 'strf') replaced by one no decoder knows.
bool WithUnknownSoundFormat(const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes = ReadAll(from);
    const std::vector<size_t> sound = StreamHeadersOf(bytes, "auds");
    if (sound.empty()) return false;
    for (size_t i = sound.front(); i + 10 <= bytes.size() && i < sound.front() + 4096; ++i) {
        if (std::equal(bytes.begin() + long(i), bytes.begin() + long(i + 4), "strf")) {
            bytes[i + 8] = 0x34;
            bytes[i + 9] = 0x12;
            WriteAll(to, bytes);
            return true;
        }
    }
    return false;
}

// The 'idx1' entries of `kind` chunks ('d': pictures, 'w': sound) from `first` on pointing past
// the end of the file.
bool WithIndexPastEnd(const std::string& from, const std::string& to, char kind, int first) {
    std::vector<uint8_t> bytes = ReadAll(from);
    const size_t idx1 = BodyOf(bytes, "idx1");
    if (idx1 == 0) return false;
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + idx1 - 4, 4);
    int seen = 0;
    for (size_t at = idx1; at + 16 <= idx1 + size && at + 16 <= bytes.size(); at += 16) {
        if (bytes[at + 2] != uint8_t(kind)) continue;  // '00dc', '01wb'
        if (seen++ >= first) Put32(&bytes, at + 8, uint32_t(bytes.size() + 1000000));
    }
    WriteAll(to, bytes);
    return seen > first;
}

// The files are made once per build, not once per test program: ctest runs every case in a
// process of its own, and each finds them in the build folder, made by the first under a lock.
// The marker holds the recipes' version; files of older recipes are made again.
constexpr char kRecipeVersion[] = "peers 5\n";

// Without "..": dvgrab takes whatever follows the last dot of its output name as an extension.
std::string CacheFolder() {
    static const std::string folder = std::filesystem::weakly_canonical(
        std::filesystem::path(DV_TEST_BIN_DIR).parent_path() / "testdata" / "import").string();
    return folder;
}

bool MakeFiles(const std::string& d) {
    auto at = [&](const std::string& n) { return ShellQuote(d + "/" + n); };
    bool ok = true;
    ok = ok && RunShell(Ffmpeg(SourceAt(48000, 2) + kDvVideo + at("ffmpeg-48k.avi")));
    ok = ok && RunShell(Ffmpeg(SourceAt(32000, 1.5) + kDvVideo + at("ffmpeg-32k.avi")));
    ok = ok && RunShell(Ffmpeg(SourceAt(48000, 2) + kDvVideo + "-f dv " + at("camera.dv")));
    ok = ok && Dvgrab(d, d + "/camera.dv", "-format dv1", "dvgrab-type1");
    ok = ok && Dvgrab(d, d + "/camera.dv", "-format dv2", "dvgrab-type2");
    ok = ok && Dvgrab(d, d + "/camera.dv", "-format dv2 -opendml", "dvgrab-opendml");
    // The refusals.
    ok = ok && RunShell(Ffmpeg(SourceAt(48000, 0.2) + "-c:v mjpeg -c:a pcm_s16le " + at("mjpeg.avi")));
    ok = ok && RunShell(Ffmpeg(SourceAt(48000, 0.2) + kDvVideo + "-an " + at("no-sound.avi")));
    ok = ok && WithCapitalHandler(d + "/ffmpeg-48k.avi", d + "/capital-handler.avi");
    ok = ok && WithoutSampleSize(d + "/ffmpeg-32k.avi", d + "/no-sample-size.avi");
    // Pictures of other DV systems under the same handler, and NTSC DV50, which is read.
    const std::string tone = "-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 0.4 ";
    ok = ok && RunShell(Ffmpeg("-f lavfi -i testsrc2=size=720x576:rate=25 " + tone +
                               "-c:v dvvideo -pix_fmt yuv420p -vtag dvsd -c:a pcm_s16le " + at("pal.avi")));
    ok = ok && RunShell(Ffmpeg("-f lavfi -i testsrc2=size=1280x1080:rate=30000/1001 " + tone +
                               "-c:v dvvideo -pix_fmt yuv422p -vtag dvsd -c:a pcm_s16le " + at("dvcpro-hd.avi")));
    ok = ok && RunShell(Ffmpeg(SourceAt(48000, 0.4) + "-c:v dvvideo -pix_fmt yuv422p -c:a pcm_s16le " + at("dv50.avi")));
    // Sound other than 16-bit stereo PCM.
    const std::pair<const char*, const char*> sounds[] = {
        {"sound-mono", "-c:a pcm_s16le -ac 1"}, {"sound-quad", "-c:a pcm_s16le -ac 4"},
        {"sound-u8", "-c:a pcm_u8 -ac 2"},      {"sound-s24", "-c:a pcm_s24le -ac 2"},
        {"sound-mp3", "-c:a libmp3lame -ac 2"},
    };
    for (const auto& [name, codec] : sounds) {
        ok = ok && RunShell(Ffmpeg(SourceAt(48000, 0.5) + "-c:v dvvideo -pix_fmt yuv411p " + codec + " " +
                                   at(std::string(name) + ".avi")));
    }
    if (!ok) return false;
    // Headers that lie about the length, and an index that points past the file's end.
    const std::pair<const char*, uint32_t> lengths[] = {
        {"length-50m", 50000000}, {"length-all-ones", 0xFFFFFFFFu}, {"length-sign-bit", 0x80000000u}, {"length-zero", 0}};
    for (const auto& [name, frames] : lengths) {
        ok = ok && WithLength(d + "/ffmpeg-32k.avi", d + "/" + name + ".avi", frames);
        ok = ok && WithLength(d + "/dvgrab-opendml.avi", d + "/opendml-" + name + ".avi", frames);
    }
    ok = ok && WithFrameRate(d + "/ffmpeg-32k.avi", d + "/broken-rate.avi", 1, 1000);
    ok = ok && WithIndexPastEnd(d + "/ffmpeg-32k.avi", d + "/index-past-end.avi", 'd', 10);
    ok = ok && WithIndexPastEnd(d + "/ffmpeg-32k.avi", d + "/sound-index-past-end.avi", 'w', 0);
    ok = ok && WithUnknownSoundFormat(d + "/ffmpeg-32k.avi", d + "/sound-unknown.avi");
    if (!ok) return false;
    WriteAll(d + "/not-avi.avi", std::vector<uint8_t>(4096, 'x'));
    std::error_code ec;
    std::filesystem::copy_file(d + "/camera.dv", d + "/raw-dv.avi", std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    const std::vector<uint8_t> good = ReadAll(d + "/ffmpeg-48k.avi");
    if (good.size() < 200) return false;
    WriteAll(d + "/truncated-header.avi", std::vector<uint8_t>(good.begin(), good.begin() + 200));
    std::vector<uint8_t> corrupt = good;
    std::copy_n("JUNK", 4, corrupt.begin());  // no RIFF at the start
    WriteAll(d + "/corrupt-riff.avi", corrupt);
    return true;
}

std::string MarkerOf(const std::string& folder) {
    const std::vector<uint8_t> bytes = ReadAll(folder + "/complete");
    return std::string(bytes.begin(), bytes.end());
}

// The folder with every file made, or empty when the tools are missing or a recipe failed.
std::string ReadyFolder() {
    const std::string d = CacheFolder();
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    if (ec) return "";
    dvtest::FolderLock lock(d + "/lock");
    if (!lock.Held()) return "";
    if (MarkerOf(d) == kRecipeVersion) return d;
    if (!ToolAvailable("ffmpeg") || !ToolAvailable("dvgrab")) return "";
    std::filesystem::remove(d + "/complete", ec);
    if (!MakeFiles(d)) return "";
    WriteAll(d + "/complete", std::vector<uint8_t>(std::begin(kRecipeVersion), std::end(kRecipeVersion) - 1));
    return d;
}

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

const std::string& PeerFolder() {
    static const std::string folder = ReadyFolder();
    return folder;
}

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
