// What `dvhost import` writes when the disk will not take it all, and its outputs on a pipe.
// A disk that fills is staged with RLIMIT_FSIZE (prlimit) and SIGXFSZ ignored: a write past
// the limit fails with EFBIG, "File too large", through the same write() path as a full disk,
// and it works for root and without a mount namespace, so here and on CI alike (a small tmpfs
// needs unshare, which the export's full-disk test must skip where it is not allowed). For
// standard output, /dev/full answers every write with ENOSPC.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/dv_facts.h"
#include "tests/dvhost/json_reader.h"
#include "tests/import/peer_files.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace importtest {
namespace {

using dvtest::ShellQuote;

constexpr int64_t kFrameBytes = dv::kHostFrameBytes;

std::string Dvhost() { return ShellQuote(DV_TEST_BIN_DIR "/dvhost"); }

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int64_t FileSize(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? int64_t(info.st_size) : -1;
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The one JSON object in `text`, which may also hold dvhost's diagnostic lines.
bool ParseReport(const std::string& text, JsonNode* json) {
    const size_t open = text.find('{');
    const size_t close = text.rfind('}');
    return open != std::string::npos && close != std::string::npos && ParseJson(text.substr(open, close - open + 1), json);
}

class DvhostImportOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        DV_NEEDS_PEER_FILES();
        input_ = PeerPath("ffmpeg-48k");
    }
    // dvhost import INPUT ARGS, with files limited to `limit` bytes when it is not 0 and
    // standard output sent to `out` when it is not empty.
    dvtest::CommandResult Import(const std::string& args, int64_t limit, const std::string& out = std::string()) {
        std::string command = Dvhost() + " import " + ShellQuote(input_) + " " + args + " --quiet";
        if (limit) command = "trap '' XFSZ; prlimit --fsize=" + std::to_string(limit) + " " + command;
        if (!out.empty()) command += " > " + out;
        return dvtest::RunCommand("DV_REGISTRY=" + ShellQuote(dir_.File("registry")) + "; export DV_REGISTRY; " + command);
    }
    dvtest::TempDir dir_;
    std::string input_;
};

struct FullOutput {
    const char* label;
    std::string args;      // the output options; DIR stands for the test's folder
    int64_t limit;         // bytes a file may grow to; 0 for none
    const char* stdoutTo;  // where standard output goes, or null
    std::string reason;    // what dvhost says: "cannot write <path>: <the system's reason>"
    // Checks that the report describes what is on disk.
    std::function<void(const std::string& dir, const JsonNode& report)> check;
};

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

class DvhostImportFullOutput : public DvhostImportOutputs, public ::testing::WithParamInterface<FullOutput> {};

TEST_P(DvhostImportFullOutput, IsReportedWithItsReasonAndDescribedAsItIsOnDisk) {
    if (dvtest::RunCommand("prlimit --fsize=1000000 true").exitCode != 0) GTEST_SKIP() << "no prlimit here";
    std::string args = GetParam().args;
    std::string reason = GetParam().reason;
    ReplaceAll(&args, "DIR", dir_.Path());
    ReplaceAll(&reason, "DIR", dir_.Path());
    const dvtest::CommandResult r =
        Import(args + " --json", GetParam().limit, GetParam().stdoutTo ? GetParam().stdoutTo : "");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("dvhost: " + reason), std::string::npos) << r.err;
    JsonNode report;
    ASSERT_TRUE(ParseReport(GetParam().stdoutTo ? r.err : r.out, &report)) << r.out << r.err;
    EXPECT_FALSE(report.Bool("ok"));
    EXPECT_EQ(report.Str("error"), reason);
    GetParam().check(dir_.Path(), report);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, DvhostImportFullOutput,
    ::testing::Values(
        // Two and a half frames fit: two are counted, and the bytes of the third are told.
        FullOutput{"RawFile", "--frames 0:10 --raw DIR/out.bgra", kFrameBytes * 5 / 2, nullptr,
                   "cannot write DIR/out.bgra: File too large",
                   [](const std::string& dir, const JsonNode& j) {
                       const int64_t size = FileSize(dir + "/out.bgra");
                       EXPECT_EQ(size, kFrameBytes * 5 / 2);
                       EXPECT_EQ(j.Num("frames/written"), 2);
                       EXPECT_EQ(j.Num("frames/rawBytes"), double(size));
                   }},
        FullOutput{"RawOnStandardOutput", "--frames 0:3 --raw -", 0, "/dev/full",
                   "cannot write standard output: No space left on device",
                   [](const std::string&, const JsonNode& j) {
                       EXPECT_EQ(j.Num("frames/written"), 0);
                       EXPECT_EQ(j.Num("frames/rawBytes"), 0);
                   }},
        // A PNG is bigger than the limit: none is counted and no cut-short file is left.
        FullOutput{"PngFolder", "--frames 0:3 --png DIR/png", 500000, nullptr,
                   "cannot write DIR/png/frame_000000.png: File too large",
                   [](const std::string& dir, const JsonNode& j) {
                       EXPECT_EQ(j.Num("frames/written"), 0);
                       std::vector<std::string> left;
                       for (const auto& entry : std::filesystem::directory_iterator(dir + "/png"))
                           left.push_back(entry.path().filename().string());
                       EXPECT_TRUE(left.empty()) << left.size() << " files left, the first " << left[0];
                   }},
        // The limit cuts a sample frame in two: the file is cut back to whole sample frames and
        // the header's sizes say what it holds.
        FullOutput{"WavFile", "--wav DIR/out.wav", 100001, nullptr, "cannot write DIR/out.wav: File too large",
                   [](const std::string& dir, const JsonNode& j) {
                       const std::vector<uint8_t> wav = ReadFile(dir + "/out.wav");
                       ASSERT_GT(wav.size(), 44u);
                       const uint32_t data = uint32_t(wav.size() - 44);
                       EXPECT_EQ(data % 4, 0u);
                       EXPECT_EQ(Le32(wav, 4), uint32_t(wav.size() - 8)) << "RIFF size";
                       EXPECT_EQ(Le32(wav, 40), data) << "data size";
                       EXPECT_EQ(j.Num("sound/bytes"), double(data));
                   }},
        FullOutput{"WavOnStandardOutput", "--wav -", 0, "/dev/full",
                   "cannot write standard output: No space left on device",
                   [](const std::string&, const JsonNode& j) { EXPECT_EQ(j.Num("sound/bytes"), 0); }}),
    [](const ::testing::TestParamInfo<FullOutput>& info) { return std::string(info.param.label); });

TEST_F(DvhostImportOutputs, TheTextSummaryCountsWholeFramesAndTellsThePartOfTheNext) {
    if (dvtest::RunCommand("prlimit --fsize=1000000 true").exitCode != 0) GTEST_SKIP() << "no prlimit here";
    const std::string raw = dir_.File("out.bgra");
    const dvtest::CommandResult r = Import("--frames 0:10 --raw " + ShellQuote(raw), kFrameBytes * 5 / 2);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("frames    2 of 10 written (0 to 1) at 720 x 480"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("raw       " + raw + " holds " + std::to_string(kFrameBytes * 5 / 2) +
                         " bytes: 2 whole frames and " + std::to_string(kFrameBytes / 2) + " bytes of the next"),
              std::string::npos)
        << r.out;
}

TEST_F(DvhostImportOutputs, PngGivenAFileIsRefusedAndTheFileKept) {
    const std::string file = dir_.File("not-a-folder");
    { std::ofstream(file) << "mine"; }
    const dvtest::CommandResult r = Import("--frames 0:1 --png " + ShellQuote(file), 0);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--png needs a folder for the frames' files, and " + file + " is a file"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("written"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(file).size(), 4u);
}

TEST_F(DvhostImportOutputs, BothStreamsCannotShareStandardOutput) {
    const dvtest::CommandResult r = Import("--raw - --wav -", 0, "/dev/null");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot share standard output"), std::string::npos) << r.err;
}

// Frames on a pipe are the raw file's bytes, the summary goes to standard error, and ffmpeg
// reads them as the rawvideo they are.
TEST_F(DvhostImportOutputs, RawFramesGoDownAPipe) {
    const std::string file = dir_.File("file.bgra");
    ASSERT_EQ(Import("--frames 2:5 --raw " + ShellQuote(file), 0).exitCode, 0);
    const std::string piped = dir_.File("piped.bgra");
    const dvtest::CommandResult r =
        dvtest::RunCommand("(DV_REGISTRY=" + ShellQuote(dir_.File("registry")) + " " + Dvhost() + " import " +
                           ShellQuote(input_) + " --frames 2:5 --raw - --quiet | ffmpeg -nostdin -v error -y -f rawvideo "
                           "-pix_fmt bgra -s 720x480 -i - -f rawvideo -pix_fmt bgra " + ShellQuote(piped) + ")");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("frames    3 written (2 to 4) at 720 x 480"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
    const std::vector<uint8_t> expected = ReadFile(file);
    EXPECT_EQ(expected.size(), size_t(3 * kFrameBytes));
    EXPECT_TRUE(ReadFile(piped) == expected) << "ffmpeg read other frames from the pipe";

    const dvtest::CommandResult timed = Import("--raw /dev/null", 0);
    EXPECT_EQ(timed.exitCode, 0) << timed.err;
    EXPECT_NE(timed.out.find("frames    60 written (0 to 59)"), std::string::npos) << timed.out;
}

// Sound on a pipe: a WAV whose header carries the length to come, which ffmpeg reads to the
// same samples as its own extraction of the file.
TEST_F(DvhostImportOutputs, TheWavGoesDownAPipe) {
    const std::string piped = dir_.File("piped.s16");
    const dvtest::CommandResult r = dvtest::RunCommand(
        "(DV_REGISTRY=" + ShellQuote(dir_.File("registry")) + " " + Dvhost() + " import " + ShellQuote(input_) +
        " --wav - --quiet | ffmpeg -nostdin -v error -y -f wav -i - -f s16le " + ShellQuote(piped) + ")");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("wav       standard output, "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
    const std::vector<uint8_t> sound = ReadFile(piped);
    const std::vector<uint8_t> reference = FfmpegSound(input_);
    EXPECT_TRUE(sound == reference) << sound.size() << " bytes, ffmpeg's own " << reference.size();
}

}  // namespace
}  // namespace importtest
