// The frame loop against a recording delivery interface: which frames the host is asked for,
// what is handed over, and how each ending leaves the record.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dv_debug.h>

#include <climits>
#include <string>
#include <vector>

#include "common/dv_facts.h"
#include "compile/frame_pump.h"
#include "tests/compile/fake_host.h"
#include "tests/compile/recording_feed.h"

namespace {

struct PumpCase {
    const char* name;
    int32_t start;
    int32_t end;
    int32_t failPictureAt;
    int32_t failSoundAt;
    int32_t lastFrameAt;
    std::vector<int32_t> pictures;   // frames asked for a picture
    std::vector<int32_t> sounds;     // frames asked for sound
    size_t videoDelivered;
    size_t audioDelivered;
    int32_t finalCurrentFrame;
    const char* debugText;           // what the plug-in tells the debugger
};

constexpr int32_t kNever = INT32_MIN;

class FramePumpSequence : public ::testing::TestWithParam<PumpCase> {
protected:
    void SetUp() override { DvDebugChannelBegin(); }
    void TearDown() override { DvDebugChannelEnd(); }
};

TEST_P(FramePumpSequence, AsksAndDeliversInOrder) {
    const PumpCase& c = GetParam();
    FakeHost host;
    host.failPictureAt = c.failPictureAt;
    host.failSoundAt = c.failSoundAt;
    host.lastFrameAt = c.lastFrameAt;
    RecordingFeed feed;
    std::vector<BYTE> frameBuffer(size_t(dv::kRgb24FrameBytes));
    host::CompileRecord record = host.MakeCompileRecord("unused.avi", c.start, c.end);

    HostCallbacks callbacks;
    ASSERT_TRUE(ResolveHostCallbacks(host.Params(), &callbacks));
    EXPECT_TRUE(PumpFrames(callbacks, &record, &feed, frameBuffer.data()));

    EXPECT_EQ(host.pictureFrames, c.pictures);
    EXPECT_EQ(host.soundFrames, c.sounds);
    EXPECT_EQ(feed.Of(true).size(), c.videoDelivered);
    EXPECT_EQ(feed.Of(false).size(), c.audioDelivered);
    EXPECT_EQ(record.currentFrame, c.finalCurrentFrame);
    EXPECT_FALSE(host.wrongCompileId);
    EXPECT_EQ(std::string(DvDebugChannelText()), c.debugText);
    // Every delivery carries the end frame as its limit, not the index of its frame.
    for (const RecordingFeed::Delivery& d : feed.deliveries) EXPECT_EQ(d.frameLimit, c.end);
    // The sound block is asked for once, before the first picture, when any frame is to go out.
    EXPECT_EQ(host.allocSizes, c.start < c.end ? std::vector<int32_t>{9000} : std::vector<int32_t>{});
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FramePumpSequence,
    ::testing::Values(
        PumpCase{"ZeroToThree", 0, 3, kNever, kNever, kNever, {0, 1, 2, 3}, {0, 1, 2}, 3, 3, 3, ""},
        PumpCase{"StartAboveEnd", 5, 3, kNever, kNever, kNever, {}, {}, 0, 0, 5, ""},
        PumpCase{"StartEqualsEnd", 4, 4, kNever, kNever, kNever, {4}, {}, 0, 0, 4, ""},
        PumpCase{"StartAboveZero", 5, 8, kNever, kNever, kNever, {5, 6, 7, 8}, {5, 6, 7}, 3, 3, 8, ""},
        PumpCase{"LastOnFirstFrame", 0, 3, kNever, kNever, 0, {0}, {0}, 1, 1, 0, ""},
        PumpCase{"LastInTheMiddle", 2, 9, kNever, kNever, 4, {2, 3, 4}, {2, 3, 4}, 3, 3, 4, ""},
        PumpCase{"PictureFails", 0, 3, 1, kNever, kNever, {0, 1}, {0}, 1, 1, 3, "Stop! "},
        PumpCase{"PictureFailsAtOnce", 0, 3, 0, kNever, kNever, {0}, {}, 0, 0, 3, "Stop! "},
        // The sound of frame 1 fails: neither its picture nor its sound is handed over.
        PumpCase{"SoundFails", 0, 3, kNever, 1, kNever, {0, 1}, {0, 1}, 1, 1, 1,
                 "\ncomp_CompilseDone! "},
        // The end frame's picture is asked for and not used, so its failure changes nothing.
        PumpCase{"EndPictureFails", 0, 2, 2, kNever, kNever, {0, 1, 2}, {0, 1}, 2, 2, 2, ""}),
    [](const ::testing::TestParamInfo<PumpCase>& info) { return std::string(info.param.name); });

class FramePump : public ::testing::Test {
protected:
    bool Pump(int32_t start, int32_t end) {
        record_ = host_.MakeCompileRecord("unused.avi", start, end);
        HostCallbacks callbacks;
        if (!ResolveHostCallbacks(host_.Params(), &callbacks)) return false;
        return PumpFrames(callbacks, &record_, &feed_, frameBuffer_.data());
    }

    FakeHost host_;
    RecordingFeed feed_;
    std::vector<BYTE> frameBuffer_ = std::vector<BYTE>(size_t(dv::kRgb24FrameBytes));
    host::CompileRecord record_{};
};

TEST_F(FramePump, DropsTheFourthByteOfEveryHostPixel) {
    ASSERT_TRUE(Pump(0, 1));
    const auto video = feed_.Of(true);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(video[0]->length, dv::kRgb24FrameBytes);
    const std::vector<uint8_t>& bytes = video[0]->bytes;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        ASSERT_EQ(bytes[i], 10) << i;
        ASSERT_EQ(bytes[i + 1], 20) << i;
        ASSERT_EQ(bytes[i + 2], 30) << i;
    }
}

TEST_F(FramePump, FrameIsTheSameWhateverTheFourthByteHolds) {
    host_.pixel[3] = 0x00;
    ASSERT_TRUE(Pump(0, 1));
    const std::vector<uint8_t> withZero = feed_.Of(true)[0]->bytes;
    feed_.deliveries.clear();
    host_.pixel[3] = 0xFF;
    ASSERT_TRUE(Pump(0, 1));
    EXPECT_EQ(feed_.Of(true)[0]->bytes, withZero);
}

TEST_F(FramePump, HandsOverTheHostsSoundBlockAndItsByteCount) {
    ASSERT_TRUE(Pump(3, 6));
    const auto audio = feed_.Of(false);
    ASSERT_EQ(audio.size(), 3u);
    ASSERT_EQ(host_.soundBlocksPassed.size(), 3u);
    for (size_t i = 0; i < audio.size(); ++i) {
        const int32_t frame = 3 + int32_t(i);
        EXPECT_EQ(audio[i]->address, host_.soundBlocksPassed[0]) << "one block serves the run";
        EXPECT_EQ(audio[i]->length, dv::AudioSamplesInFrame(frame, 32000) * 4);
        EXPECT_EQ(audio[i]->bytes, FakeHost::SoundOf(frame));
        EXPECT_EQ(host_.frameCountsPassed[i], 1);
    }
}

// The sound block is the one thing the run obtains from the host that can be refused: it is
// had before the first picture is asked for, so its refusal leaves nothing half delivered.
TEST_F(FramePump, WithoutASoundBlockNoPictureIsAskedForOrDelivered) {
    host_.noMemory = true;
    EXPECT_FALSE(Pump(0, 3));
    EXPECT_EQ(host_.allocSizes, std::vector<int32_t>{9000});
    EXPECT_TRUE(host_.pictureFrames.empty());
    EXPECT_TRUE(feed_.deliveries.empty());
}

struct PumpFailureCase {
    const char* name;
    std::vector<HRESULT> videoResults;
    std::vector<HRESULT> audioResults;
    bool noMemory;
    bool noPicture;
    bool expectedResult;
    size_t soundsAsked;
};

class FramePumpFailure : public ::testing::TestWithParam<PumpFailureCase> {};

TEST_P(FramePumpFailure, StopsAtTheFirstLoss) {
    const PumpFailureCase& c = GetParam();
    FakeHost host;
    host.noMemory = c.noMemory;
    host.noPicture = c.noPicture;
    RecordingFeed feed;
    feed.videoResults = c.videoResults;
    feed.audioResults = c.audioResults;
    std::vector<BYTE> frameBuffer(size_t(dv::kRgb24FrameBytes));
    host::CompileRecord record = host.MakeCompileRecord("unused.avi", 0, 3);
    HostCallbacks callbacks;
    ASSERT_TRUE(ResolveHostCallbacks(host.Params(), &callbacks));
    EXPECT_EQ(PumpFrames(callbacks, &record, &feed, frameBuffer.data()), c.expectedResult);
    EXPECT_EQ(host.soundFrames.size(), c.soundsAsked);
}

INSTANTIATE_TEST_SUITE_P(
    Deliveries, FramePumpFailure,
    ::testing::Values(
        // Each frame's sound is asked for before its picture is handed over.
        PumpFailureCase{"VideoRefused", {E_FAIL}, {}, false, false, false, 1},
        PumpFailureCase{"VideoNotStreaming", {S_OK, VFW_E_NOT_CONNECTED}, {}, false, false, false, 2},
        PumpFailureCase{"AudioTruncated", {}, {S_OK, DVFEED_S_TRUNCATED}, false, false, false, 2},
        PumpFailureCase{"AudioRefused", {}, {E_FAIL}, false, false, false, 1},
        // S_FALSE copied nothing: that frame's picture or sound is not in the file.
        PumpFailureCase{"VideoCopiedNothing", {S_OK, S_FALSE}, {}, false, false, false, 2},
        PumpFailureCase{"AudioCopiedNothing", {}, {S_FALSE}, false, false, false, 1},
        PumpFailureCase{"NoSoundBlock", {}, {}, true, false, false, 0},
        PumpFailureCase{"NoPictureFromHost", {}, {}, false, true, false, 0}),
    [](const ::testing::TestParamInfo<PumpFailureCase>& info) { return std::string(info.param.name); });

TEST(HostCallbacks, AMissingTableIsRefused) {
    FakeHost host;
    HostCallbacks callbacks;
    EXPECT_FALSE(ResolveHostCallbacks(nullptr, &callbacks));
    host.Params()->hostFuncs->memoryFuncs = nullptr;
    EXPECT_FALSE(ResolveHostCallbacks(host.Params(), &callbacks));
}

}  // namespace
