// The compile request end to end: DvCompile.prm with a fake host, DvFeed registered in the
// test's own registry, the platform's encoder, multiplexer and writer; the file read back with
// ffprobe.
#include <gtest/gtest.h>

#include <dv_debug.h>
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/compile/export_test_env.h"
#include "tests/compile/fake_host.h"
#include "tests/support/peer_media.h"

namespace {

using exporttest::CompilerTest;
using exporttest::Probe;
using exporttest::ProbedFile;
using exporttest::SoundBytesOfFrames;

class CompileExport : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        if (!exporttest::FfprobeAvailable()) DV_NEEDS_PEER_TOOL("ffprobe is not on PATH");
    }
    // Runs the compile request for [start, end) into `name`; the record as it came back.
    host::CompileRecord Compile(int32_t start, int32_t end, const std::string& name = "out.avi") {
        path_ = dir_.File(name);
        host::CompileRecord record = host_.MakeCompileRecord(path_.c_str(), start, end);
        result_ = Call(host::selCompile, host_.Params(), &record);
        return record;
    }
    void ExpectFile(int64_t videoFrames, int64_t soundBytes) {
        const ProbedFile p = Probe(path_);
        EXPECT_EQ(p.videoCodec, "dvvideo");
        EXPECT_EQ(p.width, 720);
        EXPECT_EQ(p.height, 480);
        EXPECT_EQ(p.videoFrames, videoFrames);
        EXPECT_EQ(p.sampleRate, 32000);
        EXPECT_EQ(p.soundBytes, soundBytes);
    }

    FakeHost host_;
    std::string path_;
    int32_t result_ = -1;
};

// The entries of the file's AVI 1.0 index ('idx1' in the first RIFF), per stream number:
// {video, sound}; {-1, -1} when the file has no index.
std::pair<int, int> IndexEntries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0) return {-1, -1};
    for (;;) {
        char header[8];
        if (!in.read(header, 8)) return {-1, -1};
        uint32_t size;
        std::memcpy(&size, header + 4, 4);
        if (std::memcmp(header, "idx1", 4) != 0) {
            in.seekg(std::streamoff(size + (size & 1)), std::ios::cur);
            continue;
        }
        std::pair<int, int> entries{0, 0};
        for (uint32_t at = 0; at + 16 <= size; at += 16) {
            char entry[16];
            if (!in.read(entry, 16)) return {-1, -1};
            if (std::memcmp(entry, "00", 2) == 0) ++entries.first;
            if (std::memcmp(entry, "01", 2) == 0) ++entries.second;
        }
        return entries;
    }
}

// The file is whole when the request answers: counted, indexed and readable, without the
// graph ever running.
TEST_F(CompileExport, TheFileIsCompleteWhenTheRequestAnswers) {
    Compile(0, 5);
    ASSERT_EQ(result_, 0);
    EXPECT_EQ(IndexEntries(path_), std::make_pair(5, 5));
    ExpectFile(5, SoundBytesOfFrames(0, 5));
}

TEST_F(CompileExport, ZeroToThreeWritesThreeFramesAndTheirSound) {
    const host::CompileRecord record = Compile(0, 3);
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(record.currentFrame, 3);
    EXPECT_EQ(host_.pictureFrames, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(host_.soundFrames, (std::vector<int32_t>{0, 1, 2}));
    ExpectFile(3, SoundBytesOfFrames(0, 3));
}

// Deliveries carry the end frame as their limit, which a run from frame 10 never reaches:
// the streams must still end once the loop is over.
TEST_F(CompileExport, ARunAboveFrameZeroWritesExactlyItsFrames) {
    const host::CompileRecord record = Compile(10, 14);
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(record.currentFrame, 14);
    ExpectFile(4, SoundBytesOfFrames(10, 14));
}

// Top-level RIFF chunks of the file at `path`: one per 'AVI '/'AVIX' part.
int CountRiffs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    int riffs = 0;
    for (uint64_t at = 0;; ) {
        char header[8];
        in.seekg(std::streamoff(at));
        if (!in.read(header, 8)) return riffs;
        if (std::memcmp(header, "RIFF", 4) != 0) return -1;
        uint32_t size;
        std::memcpy(&size, header + 4, 4);
        ++riffs;
        at += 8 + uint64_t(size) + (size & 1);
    }
}

// Past the switch point the multiplexer goes on in OpenDML extension RIFFs: ffprobe must still
// read every frame and every sound byte of the export.
TEST_F(CompileExport, AnExportPastTheRiffLimitIsReadWhole) {
    setenv("DV_AVI_RIFF_LIMIT", "1500000", 1);
    const host::CompileRecord record = Compile(0, 40);
    unsetenv("DV_AVI_RIFF_LIMIT");
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(record.currentFrame, 40);
    EXPECT_GE(CountRiffs(path_), 3);
    ExpectFile(40, SoundBytesOfFrames(0, 40));
}

// The three ways a run stops early. Each answers 0 and leaves a complete file of what was
// delivered; currentFrame tells the host where the run stopped.
struct EarlyStop {
    const char* name;
    int32_t failPictureAt;
    int32_t failSoundAt;
    int32_t lastFrameAt;
    int32_t currentFrameAfter;
    std::vector<int32_t> picturesAsked;
    int64_t framesInFile;
    int64_t soundFramesInFile;  // the sound of frames [0, this)
};
void PrintTo(const EarlyStop& c, std::ostream* os) { *os << c.name; }

class CompileStop : public CompileExport, public ::testing::WithParamInterface<EarlyStop> {};

TEST_P(CompileStop, AnswersZeroWithACompleteFileOfWhatWasDelivered) {
    const EarlyStop& c = GetParam();
    host_.failPictureAt = c.failPictureAt;
    host_.failSoundAt = c.failSoundAt;
    host_.lastFrameAt = c.lastFrameAt;
    const host::CompileRecord record = Compile(0, 6);
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(record.currentFrame, c.currentFrameAfter);
    EXPECT_EQ(host_.pictureFrames, c.picturesAsked);
    ExpectFile(c.framesInFile, SoundBytesOfFrames(0, c.soundFramesInFile));
}

constexpr int32_t kNever = INT32_MIN;
INSTANTIATE_TEST_SUITE_P(
    Stops, CompileStop,
    ::testing::Values(
        // The picture of frame 2 fails: frames 0 and 1, and currentFrame is set to the end.
        EarlyStop{"AFailedPicture", 2, kNever, kNever, 6, {0, 1, 2}, 2, 2},
        // The sound of frame 2 fails (the host's cancel): neither its picture nor its sound is
        // in the file, which holds as many pictures as sound blocks.
        EarlyStop{"AFailedSound", kNever, 2, kNever, 2, {0, 1, 2}, 2, 2},
        // The host marks frame 0 as the last: one picture and one sound block.
        EarlyStop{"TheLastFrameMarkOnTheFirstFrame", kNever, kNever, 0, 0, {0}, 1, 1}),
    [](const ::testing::TestParamInfo<EarlyStop>& info) { return std::string(info.param.name); });

TEST_F(CompileExport, AnEmptyRangeAsksForNothingAndStillAnswersZero) {
    const host::CompileRecord record = Compile(5, 3);
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(record.currentFrame, 5);
    EXPECT_TRUE(host_.pictureFrames.empty());
    EXPECT_TRUE(host_.allocSizes.empty());
}

TEST_F(CompileExport, TheSoundBlockIsAskedForOncePerRun) {
    Compile(0, 8);
    ASSERT_EQ(result_, 0);
    EXPECT_EQ(host_.allocSizes, std::vector<int32_t>{9000});
    Compile(0, 2, "second.avi");
    EXPECT_EQ(host_.allocSizes, (std::vector<int32_t>{9000, 9000}));
}

TEST_F(CompileExport, ReplacesAnOldFileAndClosesTheHostsHandle) {
    const std::string path = dir_.File("old.avi");
    { std::ofstream(path) << "an old file that is not an AVI file"; }
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    host::CompileRecord record = host_.MakeCompileRecord(path.c_str(), 0, 2);
    record.outputFileHandle = handle;
    path_ = path;
    EXPECT_EQ(Call(host::selCompile, host_.Params(), &record), 0);
    EXPECT_FALSE(CloseHandle(handle)) << "the plug-in closes the host's handle";
    ExpectFile(2, SoundBytesOfFrames(0, 2));
}

TEST_F(CompileExport, AFileThatCannotBeCreatedAnswersOne) {
    Compile(0, 3, "no-such-folder/out.avi");
    EXPECT_EQ(result_, 1);
}

TEST_F(CompileExport, AnUnterminatedPathIsRefusedBeforeAnyFrame) {
    host::CompileRecord record = host_.MakeCompileRecord("", 0, 3);
    std::memset(record.outputPath, 'x', sizeof record.outputPath);
    EXPECT_EQ(Call(host::selCompile, host_.Params(), &record), 1);
    EXPECT_TRUE(host_.pictureFrames.empty());
}

class CompileWithoutFeed : public CompilerTest {
protected:
    bool RegistersFeed() const override { return false; }
};

TEST_F(CompileWithoutFeed, AnswersOneWithoutAskingForAFrame) {
    FakeHost host;
    const std::string path = dir_.File("out.avi");
    host::CompileRecord record = host.MakeCompileRecord(path.c_str(), 0, 3);
    EXPECT_EQ(Call(host::selCompile, host.Params(), &record), 1);
    EXPECT_TRUE(host.pictureFrames.empty());
    EXPECT_TRUE(host.allocSizes.empty());
    EXPECT_EQ(record.currentFrame, 0);
}

}  // namespace
