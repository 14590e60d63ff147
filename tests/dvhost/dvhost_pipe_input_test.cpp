// Raw input from pipes: `ffmpeg ... -f rawvideo - | dvhost export OUT --video-in -` and sound
// from a named pipe. A stream's length is found by reading it; one shorter than --frames ends
// the export with a whole file and says so.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "common/dv_facts.h"
#include "tests/dvhost/dvhost_raw_input.h"
#include "tests/dvhost/dvhost_test_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/peer_media.h"

namespace {

using dvhosttest::WriteRawFrames;
using dvhosttest::WriteRawSound;
using exporttest::Capture;
using exporttest::Probe;
using exporttest::ShellQuote;
using exporttest::SoundBytesOfFrames;

class DvhostPipeInput : public DvhostTest {
protected:
    void SetUp() override {
        if (!exporttest::FfprobeAvailable()) DV_NEEDS_PEER_TOOL("ffprobe is not on PATH");
        RegisterFeed();
    }
    std::string Out() const { return dir_.File("out.avi"); }
    // `producer | dvhost ARGS`, with this test's registry.
    dvtest::CommandResult Piped(const std::string& producer, const std::string& args) const {
        return dvtest::RunCommand(producer + " | DV_REGISTRY=" + ShellQuote(runner_.RegistryPath()) + " " +
                                  ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " " + args);
    }
    // The grey level of the middle of each frame of the file.
    std::vector<int> MiddleLuma(const std::string& file) const {
        int code = -1;
        const std::string grey =
            Capture("ffmpeg -v error -i " + ShellQuote(file) + " -vf format=gray -f rawvideo -", &code);
        std::vector<int> luma;
        for (size_t f = 0; code == 0 && (f + 1) * 720 * 480 <= grey.size(); ++f) {
            luma.push_back(uint8_t(grey[f * 720 * 480 + 240 * 720 + 360]));
        }
        return luma;
    }
};

TEST_F(DvhostPipeInput, TakesItsLengthFromFfmpegThroughAPipe) {
    const dvtest::CommandResult r = Piped(
        "ffmpeg -v error -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v 12 -pix_fmt bgra -f rawvideo -",
        "export " + ShellQuote(Out()) + " --video-in -");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const exporttest::ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoFrames, 12);
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, 12));
    EXPECT_NE(r.out.find("12 frames"), std::string::npos) << r.out;
}

TEST_F(DvhostPipeInput, StartSkipsFramesOfTheStream) {
    const std::string raw = dir_.File("four.bgra");
    WriteRawFrames(raw, 4);
    const std::string whole = dir_.File("whole.avi");
    ASSERT_EQ(Run({"export", whole, "--video-in", raw}).exitCode, 0);
    const dvtest::CommandResult r =
        Piped("cat " + ShellQuote(raw), "export " + ShellQuote(Out()) + " --video-in - --start 2");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<int> all = MiddleLuma(whole);
    const std::vector<int> tail = MiddleLuma(Out());
    ASSERT_EQ(all.size(), 4u);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0], all[2]);
    EXPECT_EQ(tail[1], all[3]);
    EXPECT_EQ(Probe(Out()).soundBytes, SoundBytesOfFrames(2, 4));
}

TEST_F(DvhostPipeInput, SoundFromANamedPipe) {
    const std::string fifo = dir_.File("sound.fifo");
    const std::string sound = dir_.File("sound.s16");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    WriteRawSound(sound, dv::AudioSamplesBefore(5, 32000));
    // The writer blocks until dvhost opens the pipe for reading.
    const dvtest::CommandResult r = dvtest::RunCommand(
        "(cat " + ShellQuote(sound) + " > " + ShellQuote(fifo) + " &) ; DV_REGISTRY=" +
        ShellQuote(runner_.RegistryPath()) + " " + ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " export " +
        ShellQuote(Out()) + " --audio-in " + ShellQuote(fifo));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Probe(Out()).videoFrames, 5) << "the sound's whole frames";
    int code = -1;
    const std::string decoded =
        Capture("ffmpeg -v error -i " + ShellQuote(Out()) + " -f s16le -acodec pcm_s16le -", &code);
    EXPECT_EQ(decoded, ReadWholeFile(sound)) << "sample for sample";
}

TEST_F(DvhostPipeInput, AStreamShorterThanFramesEndsWithAWholeFileAndSaysSo) {
    const std::string raw = dir_.File("three.bgra");
    WriteRawFrames(raw, 3);
    const dvtest::CommandResult r =
        Piped("cat " + ShellQuote(raw), "export " + ShellQuote(Out()) + " --video-in - --frames 6");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("holds 3 frames of the 6 asked for"), std::string::npos) << r.err;
    const exporttest::ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoFrames, 3);
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, 3));
}

TEST_F(DvhostPipeInput, PadFillsWhatTheStreamLacks) {
    const std::string raw = dir_.File("three.bgra");
    WriteRawFrames(raw, 3);
    const dvtest::CommandResult r =
        Piped("cat " + ShellQuote(raw), "export " + ShellQuote(Out()) + " --video-in - --frames 5 --pad");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<int> luma = MiddleLuma(Out());
    ASSERT_EQ(luma.size(), 5u);
    EXPECT_GT(luma[2], 60);
    EXPECT_LT(luma[3], 40) << "black past the stream's end";
}

// A stream that goes quiet holds the export in a read; a stop signal still ends it, with the
// frames read so far in a whole file.
TEST_F(DvhostPipeInput, AStopWhileTheStreamIsQuietEndsWithAWholeFile) {
    const std::string fifo = dir_.File("frames.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const pid_t pid = runner_.Start({"export", Out(), "--video-in", fifo, "--frames", "10"});
    ASSERT_GT(pid, 0);
    FILE* writer = std::fopen(fifo.c_str(), "wb");  // waits for dvhost to open its end
    ASSERT_NE(writer, nullptr);
    const std::string frame(size_t(dvhosttest::kRawFrameBytes), '\x60');
    for (int i = 0; i < 3; ++i) std::fwrite(frame.data(), 1, frame.size(), writer);
    std::fflush(writer);
    ASSERT_TRUE(runner_.WaitForStderr("3/10 frames", 60)) << "dvhost did not take the frames";
    kill(pid, SIGTERM);
    const DvhostRun run = runner_.Wait(pid);
    std::fclose(writer);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_NE(run.err.find("holds 3 frames"), std::string::npos) << run.err;
    const exporttest::ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoFrames, 3);
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, 3));
}

TEST_F(DvhostPipeInput, AnEmptyStreamIsRefused) {
    const dvtest::CommandResult r = Piped("true", "export " + ShellQuote(Out()) + " --video-in -");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("no frames to export: raw BGRA frames from standard input ended before frame 0"),
              std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("exporting"), std::string::npos) << "refused before the export: " << r.err;
}

// Pictures with sound too short for them: the same rule for a stream as for a file, refused
// with the numbers unless --pad, and nothing written.
struct ShortSound {
    const char* name;
    bool picturesThroughAPipe;
    bool pad;
};

void PrintTo(const ShortSound& c, std::ostream* os) { *os << c.name; }

class DvhostShortSound : public DvhostPipeInput, public ::testing::WithParamInterface<ShortSound> {};

TEST_P(DvhostShortSound, IsRefusedUnlessPadded) {
    const ShortSound& c = GetParam();
    const std::string raw = dir_.File("five.bgra");
    const std::string sound = dir_.File("three.s16");
    WriteRawFrames(raw, 5);
    WriteRawSound(sound, dv::AudioSamplesBefore(3, 32000) + 10);
    const std::string options = " --audio-in " + ShellQuote(sound) + (c.pad ? " --pad" : "");
    // A stream padded without end would fill the disk: a size limit ends such an export.
    const std::string dvhost = "DV_REGISTRY=" + ShellQuote(runner_.RegistryPath()) +
                               " prlimit --fsize=100000000:100000000 " +
                               ShellQuote(DV_TEST_BIN_DIR "/dvhost");
    const dvtest::CommandResult r =
        dvtest::RunCommand(c.picturesThroughAPipe ? "cat " + ShellQuote(raw) + " | " + dvhost + " export " +
                                                        ShellQuote(Out()) + " --video-in -" + options
                                                  : dvhost + " export " + ShellQuote(Out()) + " --video-in " +
                                                        ShellQuote(raw) + options);
    if (c.pad) {
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const exporttest::ProbedFile p = Probe(Out());
        EXPECT_EQ(p.videoFrames, 5);
        EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, 5));
        return;
    }
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("holds 3213 sample frames"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("3 frames from frame 0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--pad"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(Out()).good()) << "nothing is written";
    EXPECT_EQ(r.out, "") << "no result line";
}

INSTANTIATE_TEST_SUITE_P(Inputs, DvhostShortSound,
                         ::testing::Values(ShortSound{"PicturesFromAFile", false, false},
                                           ShortSound{"PicturesFromAPipe", true, false},
                                           ShortSound{"PicturesFromAFilePadded", false, true},
                                           ShortSound{"PicturesFromAPipePadded", true, true}),
                         [](const ::testing::TestParamInfo<ShortSound>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DvhostPipeInput, AStreamEndingWithinAFrameSaysItIsLeftOut) {
    const std::string raw = dir_.File("three.bgra");
    WriteRawFrames(raw, 3);
    const dvtest::CommandResult r =
        Piped("head -c " + std::to_string(dvhosttest::kRawFrameBytes * 2 + 1000) + " " + ShellQuote(raw),
              "export " + ShellQuote(Out()) + " --video-in -");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("standard input ends with a partial frame; it is left out"), std::string::npos)
        << r.err;
    EXPECT_EQ(Probe(Out()).videoFrames, 2);
}

// A stop while the stream is read up to --start, before the export: the earlier file stays.
TEST_F(DvhostPipeInput, AStopWhileReadingUpToTheStartLeavesTheEarlierFile) {
    const std::string fifo = dir_.File("frames.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    { std::ofstream(Out()) << "earlier"; }
    const pid_t pid = runner_.Start({"export", Out(), "--video-in", fifo, "--start", "20", "--frames", "2"});
    ASSERT_GT(pid, 0);
    FILE* writer = std::fopen(fifo.c_str(), "wb");
    ASSERT_NE(writer, nullptr);
    const std::string frame(size_t(dvhosttest::kRawFrameBytes), '\x60');
    // Written once dvhost has taken all but the pipe's buffer of them: it is reading then.
    for (int i = 0; i < 3; ++i) std::fwrite(frame.data(), 1, frame.size(), writer);
    std::fflush(writer);
    kill(pid, SIGTERM);
    const DvhostRun run = runner_.Wait(pid);  // the writer stays open: only the stop ends the read
    std::fclose(writer);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_NE(run.err.find("cancelled by terminate signal before it began; " + Out() + " is left as it was"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadWholeFile(Out()), "earlier");
}

}  // namespace
