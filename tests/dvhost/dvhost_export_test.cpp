// dvhost export as a user runs it: the built-in timeline, raw input files, a frame range, a
// cancel with Ctrl-C, and the failures a user meets.
#include <signal.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/dv_facts.h"
#include "tests/dvhost/dvhost_test_fixture.h"
#include "tests/support/peer_media.h"

namespace {

using exporttest::Capture;
using exporttest::Probe;
using exporttest::ProbedFile;
using exporttest::ShellQuote;
using exporttest::SoundBytesOfFrames;

// Runs the dvhost program and judges it from outside: by its exit code, by what it prints on each
// stream, and by the file it leaves, which ffprobe and ffmpeg read back. Each test that expects a
// finished export calls RegisterFeed before the run, since the export fails without it. Input
// files are written into dir_ and closed before dvhost starts, and Out() then names the same
// output for the command line and for Probe. DvhostStop reuses the export fixture and adds a
// signal in mid-run, while DvhostUsage covers command lines that are refused with exit code 2.
constexpr int kRowBytes = 720 * 4;
// 2880 bytes a row times 480 rows makes 1,382,400 bytes for one picture, with no padding between
// rows.
constexpr int kFrameBytes = kRowBytes * 480;

class DvhostExport : public DvhostTest {
protected:
    // DvhostStop inherits this check with the fixture; DvhostUsage derives from DvhostTest
    // directly and so runs without it.
    void SetUp() override {
        if (!exporttest::FfprobeAvailable()) DV_NEEDS_PEER_TOOL("ffprobe is not on PATH");
    }
    std::string Out(const char* name = "out.avi") const { return dir_.File(name); }
};

// No RegisterFeed call comes first, so the compile itself reports 1 and no frame is rendered. The
// exit code is 1 for a failed export, where a refused command line gives 2.
TEST_F(DvhostExport, WithoutDvFeedRegisteredFailsWithAClearMessage) {
    DvhostRun run;
    const JsonNode r = RunJson({"export", Out(), "--frames", "5", "--json"}, &run);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("not registered"), std::string::npos) << run.err;
    EXPECT_EQ(r.Num("compileResult"), 1);
    EXPECT_EQ(r.Num("framesRendered"), 0);
    EXPECT_FALSE(r.Bool("ok"));
}

TEST_F(DvhostExport, WritesTheRangeFromTheStartFrame) {
    RegisterFeed();
    DvhostRun run;
    const JsonNode r = RunJson({"export", Out(), "--start", "10", "--frames", "5", "--json"}, &run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(r.Bool("ok"));
    EXPECT_EQ(r.Num("compileResult"), 0);
    EXPECT_EQ(r.Num("framesRendered"), 5);
    EXPECT_TRUE(r.Bool("file/ok")) << run.out;
    const ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoCodec, "dvvideo");
    EXPECT_EQ(p.videoFrames, 5);
    // The range is half open: start 10 and 5 frames cover frames 10 to 14. The sound is asked for
    // by position and not as five times a fixed size, because at 32000 samples a second a frame
    // does not last a whole number of samples.
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(10, 15));
    EXPECT_NE(run.err.find("export ["), std::string::npos) << "progress on standard error";
}

// Raw BGRA frames, top row first: the top half red, the bottom half blue. The picture must
// come out the right way up, and the sound sample for sample.
TEST_F(DvhostExport, TakesRawPicturesAndSoundFromFiles) {
    RegisterFeed();
    const std::string video = dir_.File("frames.bgra");
    const std::string audio = dir_.File("sound.s16");
    {
        std::vector<uint8_t> frame(kFrameBytes);
        for (int y = 0; y < 480; ++y) {
            // The bytes are in B, G, R, A order, so row 100 holds {0, 0, 200, 255}, red, and row
            // 380 holds {200, 0, 0, 255}, blue. The casts are needed because a braced list does
            // not accept a run-time int narrowed to uint8_t.
            const uint8_t bgra[4] = {uint8_t(y < 240 ? 0 : 200), 0, uint8_t(y < 240 ? 200 : 0), 255};
            for (int x = 0; x < 720; ++x) std::memcpy(&frame[size_t(y) * kRowBytes + x * 4], bgra, 4);
        }
        // The enclosing block closes the stream, which flushes the last bytes to disk before
        // dvhost opens the file.
        std::ofstream v(video, std::ios::binary);
        for (int i = 0; i < 3; ++i) v.write(reinterpret_cast<const char*>(frame.data()), kFrameBytes);
    }
    // The factor 2 here is the two channels, left and right interleaved; the factor 2 in the write
    // below is the two bytes of each int16_t.
    std::vector<int16_t> sound(size_t(dv::AudioSamplesBefore(3, 32000)) * 2);
    // The ramp wraps round in 16 bits: index 885 gives 32745 and index 886 gives 32782, stored as
    // -32754. Neighbouring values differ, so swapped channels or sound shifted by one sample would
    // fail the comparison below.
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t(i * 37);
    {
        std::ofstream a(audio, std::ios::binary);
        a.write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size() * 2));
    }

    const DvhostRun run = Run({"export", Out(), "--video-in", video, "--audio-in", audio});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Probe(Out()).videoFrames, 3) << "the frame count comes from the file";

    int code = -1;
    const std::string picture =
        Capture("ffmpeg -v error -i " + ShellQuote(Out()) + " -frames:v 1 -f rawvideo -pix_fmt bgra -", &code);
    ASSERT_EQ(code, 0);
    // This has to stop the test on a short picture, since pixel() indexes into the buffer without
    // a check of its own.
    ASSERT_EQ(picture.size(), size_t(kFrameBytes));
    const auto pixel = [&](int x, int y) { return reinterpret_cast<const uint8_t*>(&picture[size_t(y) * kRowBytes + x * 4]); };
    // DV compression is lossy, so the limits are loose: a channel written as 200 must come back
    // above 150, and one written as 0 below 60. Both rows lie well away from the colour edge at
    // row 240. In an upside-down picture row 100 would show source row 379, which is blue.
    EXPECT_GT(pixel(360, 100)[2], 150) << "top is red";
    EXPECT_LT(pixel(360, 100)[0], 60);
    EXPECT_GT(pixel(360, 380)[0], 150) << "bottom is blue";
    EXPECT_LT(pixel(360, 380)[2], 60);

    const std::string decoded =
        Capture("ffmpeg -v error -i " + ShellQuote(Out()) + " -f s16le -acodec pcm_s16le -", &code);
    ASSERT_EQ(code, 0);
    // The sizes must match before memcmp, which reads decoded.size() bytes from both buffers.
    ASSERT_EQ(decoded.size(), sound.size() * 2);
    EXPECT_EQ(0, std::memcmp(decoded.data(), sound.data(), decoded.size())) << "sound is bit exact";
}

TEST_F(DvhostExport, SoundPastTheEndOfItsFileIsSilenceWhenPadded) {
    RegisterFeed();
    const std::string audio = dir_.File("short.s16");
    // 500 samples for each of two channels make 2000 bytes. At 32000 samples a second that lasts
    // about 16 ms, so the file runs out inside the first frame and the second frame is padding
    // throughout.
    std::vector<int16_t> sound(500 * 2, 1234);
    {
        std::ofstream a(audio, std::ios::binary);
        a.write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size() * 2));
    }
    const DvhostRun run = Run({"export", Out(), "--frames", "2", "--audio-in", audio, "--pad"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int code = -1;
    const std::string decoded =
        Capture("ffmpeg -v error -i " + ShellQuote(Out()) + " -f s16le -acodec pcm_s16le -", &code);
    ASSERT_EQ(code, 0);
    // The padded sound must fill both frames to the byte. Checking this first also keeps the
    // comparison of the leading 2000 bytes inside the buffer.
    ASSERT_EQ(int64_t(decoded.size()), SoundBytesOfFrames(0, 2));
    EXPECT_EQ(0, std::memcmp(decoded.data(), sound.data(), sound.size() * 2));
    // ASSERT_EQ ends the test at the first byte that is not zero, where EXPECT_EQ would report
    // each of them.
    for (size_t i = sound.size() * 2; i < decoded.size(); ++i) ASSERT_EQ(decoded[i], 0) << i;
}

// One stop to try: name becomes the end of the test's name, signal is what kill() sends, and said
// is the word dvhost must use for it in its message.
struct StopSignal {
    const char* name;
    int signal;
    const char* said;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StopSignal. Without it a failure would print the raw bytes of the struct.
void PrintTo(const StopSignal& s, std::ostream* os) { *os << s.name; }

class DvhostStop : public DvhostExport, public ::testing::WithParamInterface<StopSignal> {};

// Every stop the host sees ends the export through the render callbacks: a whole file, with
// its frame count in the header and as many frames of sound as of picture, and the message
// says how many.
TEST_P(DvhostStop, EndsTheExportWithAWholeFile) {
    RegisterFeed();
    // The count is high so that the export is still under way when the signal lands; the check
    // below for fewer than 20000 frames relies on that.
    const pid_t pid = runner_.Start({"export", Out(), "--frames", "20000", "--json"});
    ASSERT_GT(pid, 0);
    // The first progress line shows that the export is running. A signal sent straight after Start
    // could arrive while the program is still starting up.
    ASSERT_TRUE(runner_.WaitForStderr("export [", 60)) << "no progress from dvhost";
    kill(pid, GetParam().signal);
    const DvhostRun run = runner_.Wait(pid);
    // This follows the shell's convention of 128 plus the signal number: 130 for SIGINT, 143 for
    // SIGTERM and 129 for SIGHUP.
    EXPECT_EQ(run.exitCode, 128 + GetParam().signal) << run.err;
    EXPECT_NE(run.err.find(std::string("cancelled by ") + GetParam().said), std::string::npos) << run.err;
    JsonNode r;
    ASSERT_TRUE(ParseJson(run.out, &r)) << run.out;
    EXPECT_TRUE(r.Bool("cancelled"));
    EXPECT_TRUE(r.Bool("file/ok")) << run.out;

    const ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoCodec, "dvvideo") << "the file is readable";
    EXPECT_GT(p.videoFrames, 0);
    EXPECT_LT(p.videoFrames, 20000);
    EXPECT_EQ(r.Num("framesWritten"), double(p.videoFrames));
    EXPECT_EQ(r.Num("file/reader/headerFrames"), double(p.videoFrames)) << "the header holds the count";
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, p.videoFrames)) << "as much sound as picture";
    // The text on both sides of the number pins it down, so a count of 12 is not satisfied by a
    // message that says 112 or 120.
    EXPECT_NE(run.err.find(" holds " + std::to_string(p.videoFrames) + " frames\n"), std::string::npos)
        << "the message says what the file holds: " << run.err;
}

// The name function must return letters and digits only. It gives names such as
// Signals/DvhostStop.EndsTheExportWithAWholeFile/Interrupt.
INSTANTIATE_TEST_SUITE_P(Signals, DvhostStop,
                         ::testing::Values(StopSignal{"Interrupt", SIGINT, "interrupt"},
                                           StopSignal{"Terminate", SIGTERM, "terminate"},
                                           StopSignal{"HangUp", SIGHUP, "hang-up"}),
                         [](const ::testing::TestParamInfo<StopSignal>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DvhostExport, RefusesToWriteOverItsOwnInput) {
    const std::string video = dir_.File("frames.bgra");
    // One whole frame, so the input's size gives no other ground for refusing it. The same string
    // is compared with the file afterwards.
    const std::string frame(size_t(kFrameBytes), '\x40');
    { std::ofstream(video, std::ios::binary) << frame; }
    const DvhostRun run = Run({"export", video, "--video-in", video});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("refusing to overwrite"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(video), frame) << "the input is untouched";
}

TEST_F(DvhostExport, AnOutputThatCannotBeCreatedFailsBeforeTheCompile) {
    RegisterFeed();
    const DvhostRun run = Run({"export", dir_.File("missing-folder/out.avi"), "--frames", "2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot create"), std::string::npos) << run.err;
}

// Whether a progress line ends "/TOTAL frames  RATE fps  M:SS left" ("-:-- left" while no rate
// is known yet).
bool EndsWithTimeLeft(const std::string& line, int total) {
    // The slash ties the match to the total: with 300, "12/300 frames" fits but "1300 frames" does
    // not.
    const std::string head = "/" + std::to_string(total) + " frames";
    const size_t at = line.find(head);
    if (at == std::string::npos) return false;
    std::istringstream rest(line.substr(at + head.size()));
    double rate = -1;
    std::string unit, left, word, more;
    // For "/300 frames  41.5 fps  0:06 left" the stream yields 41.5, "fps", "0:06" and "left",
    // whatever the spacing between them.
    if (!(rest >> rate >> unit >> left >> word) || rate < 0 || unit != "fps" || word != "left") return false;
    if (rest >> more) return false;
    if (left == "-:--") return true;
    const size_t colon = left.find(':');
    const auto digits = [&](size_t from, size_t to) {
        // With nothing but digits from that point on, find_first_not_of returns npos, the largest
        // size_t, which also passes the comparison. An empty range fails, so ":05" is rejected for
        // its missing minutes.
        return from < to && left.find_first_not_of("0123456789", from) >= to;
    };
    // The order matters: the npos test comes first, so the later terms index only when a colon was
    // found. "12:05" passes with the colon at 2 and a length of 5; "0:75" fails because its tens
    // of seconds exceed 5.
    return colon != std::string::npos && left.size() == colon + 3 && digits(0, colon) &&
           digits(colon + 1, colon + 3) && left[colon + 1] <= '5';
}

// Each progress line says how long the rest will take at the rate so far; the last says 0:00.
TEST_F(DvhostExport, ProgressShowsTheTimeLeft) {
    RegisterFeed();
    const DvhostRun run = Run({"export", Out(), "--frames", "300"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = run.err.find("export [", at)) != std::string::npos) {
        const size_t end = run.err.find('\n', at);
        // If the last line has no newline, end is npos: substr then takes the rest of the text,
        // and the next find starts at npos and ends the loop.
        lines.push_back(run.err.substr(at, end - at));
        at = end;
    }
    // This must be an ASSERT, because lines.back() below needs a vector that is not empty.
    ASSERT_GE(lines.size(), 10u) << run.err;
    for (const std::string& line : lines) EXPECT_TRUE(EndsWithTimeLeft(line, 300)) << line;
    EXPECT_NE(lines.back().find("300/300 frames"), std::string::npos) << lines.back();
    // The leading space keeps "10:00 left" from passing as "0:00 left".
    EXPECT_NE(lines.back().find(" 0:00 left"), std::string::npos) << lines.back();
}

TEST_F(DvhostExport, QuietPrintsNothingButErrors) {
    RegisterFeed();
    const DvhostRun run = Run({"export", Out(), "--frames", "3", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Probe(Out()).videoFrames, 3);
    const DvhostRun failed = Run({"export", dir_.File("missing-folder/out.avi"), "--frames", "3", "--quiet"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("no such folder"), std::string::npos) << "errors still: " << failed.err;
}

TEST_F(DvhostExport, TheUsageTextNamesEveryOption) {
    // Both runs print the options on standard error, although a bare "export" is a usage error.
    // Exit codes are not compared here.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"export"}}) {
        const DvhostRun run = Run(args);
        for (const char* option : {"--frames", "--start", "--video-in", "--audio-in", "--pad", "--json", "--quiet"}) {
            EXPECT_NE(run.err.find(option), std::string::npos) << option << " missing from:\n" << run.err;
        }
    }
}

TEST_F(DvhostExport, TheFramesRangeInTheMessageIsTheOneAccepted) {
    const DvhostRun run = Run({"export", Out(), "--frames", "0"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("from 1 to"), std::string::npos) << run.err;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

// args may be empty, which runs dvhost with no command at all.
class DvhostUsage : public DvhostTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(DvhostUsage, IsRefusedWithExitTwo) {
    const DvhostRun run = Run(GetParam().args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_FALSE(run.err.empty());
    EXPECT_TRUE(run.out.empty());
}

// In RangePastTheLastFrame each number fits in an int by itself, but 2147483000 + 1000 is
// 2147484000, which is 353 above the largest int, so the sum has to be checked without
// overflowing.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DvhostUsage,
    ::testing::Values(UsageCase{"NoCommand", {}},
                      UsageCase{"UnknownCommand", {"render"}},
                      UsageCase{"ExportWithoutFile", {"export"}},
                      UsageCase{"FramesNotANumber", {"export", "x.avi", "--frames", "many"}},
                      UsageCase{"NegativeStart", {"export", "x.avi", "--start", "-1"}},
                      UsageCase{"RangePastTheLastFrame", {"export", "x.avi", "--start", "2147483000", "--frames", "1000"}},
                      UsageCase{"ZeroFrames", {"export", "x.avi", "--frames", "0"}},
                      UsageCase{"MissingValue", {"export", "x.avi", "--frames"}},
                      UsageCase{"UnknownOption", {"export", "x.avi", "--colour", "red"}},
                      UsageCase{"UnreadableVideoInput", {"export", "x.avi", "--video-in", "/nonexistent/frames.bgra"}},
                      UsageCase{"TwoModules", {"inspect", "a", "b"}}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

}  // namespace
