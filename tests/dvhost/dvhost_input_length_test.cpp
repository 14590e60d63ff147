// How long an export is: the input's length unless --frames says otherwise, and a range the
// input cannot fill is refused before the export starts, with the numbers, unless --pad asks
// for black pictures and silence past its end.
#include <filesystem>

#include "common/dv_facts.h"
#include "tests/dvhost/dvhost_raw_input.h"
#include "tests/dvhost/dvhost_test_fixture.h"
#include "tests/support/peer_media.h"
#include "tests/support/run_command.h"

namespace {

using dvhosttest::kRawFrameBytes;
using dvhosttest::WriteRawFrames;
using dvhosttest::WriteRawSound;
using exporttest::Capture;
using exporttest::Probe;
using exporttest::ShellQuote;
using exporttest::SoundBytesOfFrames;

// Gives each test a registered feed and a picture file of three frames. The paths are methods, so
// a test can write another input under the same name before it runs dvhost.
class DvhostInputLength : public DvhostTest {
protected:
    void SetUp() override {
        if (!exporttest::FfprobeAvailable()) DV_NEEDS_PEER_TOOL("ffprobe is not on PATH");
        RegisterFeed();
        // Three frames is the length most cases count from. The refusal test replaces this file
        // with one of its own length.
        WriteRawFrames(Video(), 3);
    }
    // Only names the path and creates nothing, so a test can check that a refused export left no
    // file.
    std::string Out() const { return dir_.File("out.avi"); }
    std::string Video() const { return dir_.File("three.bgra"); }
    std::string Sound() const { return dir_.File("sound.s16"); }
};

// One refused command: the inputs to write, the options to add and the pieces of text the message
// must contain.
struct ShortInput {
    const char* name;
    int frames;            // frames in the video file; -1: no --video-in
    int64_t soundSamples;  // samples in the sound file; -1: no --audio-in
    std::vector<std::string> options;
    std::vector<std::string> said;  // what the refusal must name
};

// googletest finds this by its argument's namespace and prints the case name in failures. Without
// it the parameter would be shown as raw bytes.
void PrintTo(const ShortInput& c, std::ostream* os) { *os << c.name; }

class DvhostShortInput : public DvhostInputLength, public ::testing::WithParamInterface<ShortInput> {};

TEST_P(DvhostShortInput, IsRefusedBeforeTheExportWithTheNumbers) {
    const ShortInput& c = GetParam();
    std::vector<std::string> args = {"export", Out()};
    // 0 is a real case, an empty file that is passed to dvhost. Only a negative count leaves the
    // option out.
    if (c.frames >= 0) {
        WriteRawFrames(Video(), c.frames);
        args.insert(args.end(), {"--video-in", Video()});
    }
    if (c.soundSamples >= 0) {
        WriteRawSound(Sound(), c.soundSamples);
        args.insert(args.end(), {"--audio-in", Sound()});
    }
    args.insert(args.end(), c.options.begin(), c.options.end());
    const DvhostRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // Each piece is searched for on its own, so the wording between the numbers may change without
    // breaking the test.
    for (const std::string& s : c.said) EXPECT_NE(run.err.find(s), std::string::npos) << s << " in:\n" << run.err;
    // Together with the missing output file this shows that the range was checked before the
    // export began.
    EXPECT_EQ(run.err.find("exporting"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Out())) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DvhostShortInput,
    ::testing::Values(
        ShortInput{"PicturesShorterThanFrames", 3, -1, {"--frames", "5"},
                   {"--frames 5", "frames 0 to 4", "holds 3 frames (0 to 2)", "at most 3", "--pad"}},
        ShortInput{"StartPastThePictures", 3, -1, {"--start", "3"}, {"holds 3 frames (0 to 2)", "--start 3"}},
        ShortInput{"StartAndFramesPastThePictures", 3, -1, {"--start", "2", "--frames", "2"},
                   {"frames 2 to 3", "holds 3 frames", "at most 1"}},
        ShortInput{"EmptyPictureFile", 0, -1, {}, {"holds none"}},
        ShortInput{"EmptyPictureFileWithFrames", 0, -1, {"--frames", "2"}, {"holds none"}},
        ShortInput{"SoundShorterThanFrames", -1, 2000, {"--frames", "3"},
                   {"frames 0 to 2", "up to sample 3203", "holds 2000 sample frames"}},
        ShortInput{"SoundShorterThanThePictures", 3, dv::AudioSamplesBefore(2, 32000), {},
                   {"frames 0 to 2", "holds 2135 sample frames", "--pad"}},
        ShortInput{"SoundWithoutAWholeFrame", -1, 1000, {}, {"holds 1000 sample frames"}}),
    [](const ::testing::TestParamInfo<ShortInput>& info) { return std::string(info.param.name); });

TEST_F(DvhostInputLength, WithoutFramesTheSoundGivesTheLength) {
    // A frame holds about 1068 samples at 32000 Hz (32000 x 1001 / 30000), so the extra 100 don't
    // make a fifth frame and must not be rounded up to one.
    WriteRawSound(Sound(), dv::AudioSamplesBefore(4, 32000) + 100);
    const DvhostRun run = Run({"export", Out(), "--audio-in", Sound()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Probe(Out()).videoFrames, 4) << "whole frames of sound";
}

// --pad: the pictures past the file's end are black, the sound past its end silence.
TEST_F(DvhostInputLength, PadFillsALongerRangeWithBlackAndSilence) {
    // Less than one and a half frames of sound, so the silence has to begin in the middle of the
    // second frame and not at a frame's edge.
    const int64_t soundSamples = 1500;
    WriteRawSound(Sound(), soundSamples);
    const DvhostRun run =
        Run({"export", Out(), "--video-in", Video(), "--audio-in", Sound(), "--frames", "5", "--pad"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Probe(Out()).videoFrames, 5);

    int code = -1;
    const std::string grey = Capture("ffmpeg -v error -i " + ShellQuote(Out()) +
                                         " -vf format=gray -f rawvideo -", &code);
    ASSERT_EQ(code, 0);
    // One grey byte per pixel for five frames. The lambda below indexes into this string
    // unchecked, so a wrong size has to stop the test here.
    ASSERT_EQ(grey.size(), size_t(720 * 480 * 5));
    // The pixel in the middle of the picture: row 240, column 360 of the given frame.
    const auto luma = [&](int frame) { return uint8_t(grey[size_t(frame) * 720 * 480 + 240 * 720 + 360]); };
    // The limits of 60 and 40 leave a gap, so DV's compression losses can't turn a picture into
    // black or the other way round.
    EXPECT_GT(luma(2), 60) << "the file's last frame";
    EXPECT_LT(luma(3), 40) << "black past the end";
    EXPECT_LT(luma(4), 40);

    const std::string sound =
        Capture("ffmpeg -v error -i " + ShellQuote(Out()) + " -f s16le -acodec pcm_s16le -", &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(int64_t(sound.size()), SoundBytesOfFrames(0, 5));
    const auto* samples = reinterpret_cast<const int16_t*>(sound.data());
    // Samples are interleaved stereo, so sample frame 1499 starts at index 2998. Its value wraps
    // in 16 bits: 1499 x 37 = 55463, which becomes -10073.
    EXPECT_EQ(samples[2 * 1499], int16_t(1499 * 37)) << "the file's last sample";
    // Starts at index 3000, the first value past 1500 stereo sample frames. ASSERT stops at the
    // first sound found, where EXPECT could print thousands of lines.
    for (int64_t i = soundSamples * 2; i < int64_t(sound.size() / 2); ++i) ASSERT_EQ(samples[i], 0) << i;
}

// --pad with a --start past the input's end: one rule for pictures and sound, files and
// streams, as for a --frames past it: black and silence for the range --frames names.
struct PastTheEnd {
    const char* name;
    std::string input;  // "video", "video-pipe" or "audio"
};

// Shows the case name in googletest's failure messages.
void PrintTo(const PastTheEnd& c, std::ostream* os) { *os << c.name; }

class DvhostPadPastTheEnd : public DvhostInputLength, public ::testing::WithParamInterface<PastTheEnd> {};

TEST_P(DvhostPadPastTheEnd, IsBlackAndSilence) {
    const PastTheEnd& c = GetParam();
    // Three frames of sound, as long as the picture file, so --start 5 lies past the end for
    // either input.
    WriteRawSound(Sound(), dv::AudioSamplesBefore(3, 32000));
    // Written as a shell command because one case needs a pipe.
    std::string command = "DV_REGISTRY=" + ShellQuote(runner_.RegistryPath()) + " " +
                          ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " export " + ShellQuote(Out()) +
                          " --start 5 --frames 2 --pad";
    if (c.input == "video") command += " --video-in " + ShellQuote(Video());
    // `cat` goes in front of the finished command, so the DV_REGISTRY assignment still belongs to
    // dvhost and not to `cat`.
    if (c.input == "video-pipe") command = "cat " + ShellQuote(Video()) + " | " + command + " --video-in -";
    if (c.input == "audio") command += " --audio-in " + ShellQuote(Sound());
    const dvtest::CommandResult r = dvtest::RunCommand(command);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Probe(Out()).videoFrames, 2);
    int code = -1;
    if (c.input != "audio") {
        const std::string grey =
            Capture("ffmpeg -v error -i " + ShellQuote(Out()) + " -vf format=gray -f rawvideo -", &code);
        ASSERT_EQ(grey.size(), size_t(720 * 480 * 2));
        EXPECT_LT(uint8_t(grey[240 * 720 + 360]), 40) << "black";
    } else {
        const std::string sound =
            Capture("ffmpeg -v error -i " + ShellQuote(Out()) + " -f s16le -acodec pcm_s16le -", &code);
        // Frames at this rate don't all hold the same number of samples, so the expected size is
        // computed for frames 5 and 6 themselves and not for any two frames.
        ASSERT_EQ(int64_t(sound.size()), SoundBytesOfFrames(5, 7));
        // The sound is stored uncompressed, so silence must be exact zeros, while black only has
        // to stay below a limit.
        EXPECT_EQ(sound, std::string(sound.size(), '\0')) << "silence";
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, DvhostPadPastTheEnd,
                         ::testing::Values(PastTheEnd{"PicturesFromAFile", "video"},
                                           PastTheEnd{"PicturesFromAPipe", "video-pipe"},
                                           PastTheEnd{"SoundFromAFile", "audio"}),
                         [](const ::testing::TestParamInfo<PastTheEnd>& info) {
                             // Becomes part of the test's name, where googletest allows only
                             // letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Without --frames there is no range to fill: nothing of the input lies past --start.
TEST_F(DvhostInputLength, PadWithoutFramesPastTheEndHasNothingToExport) {
    // --pad fills a range but doesn't set its length. With three frames and a start at 5 nothing
    // is left, and the message has to point to --frames.
    const DvhostRun run = Run({"export", Out(), "--video-in", Video(), "--start", "5", "--pad"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("no frames to export"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--frames with --pad"), std::string::npos) << run.err;
}

}  // namespace
