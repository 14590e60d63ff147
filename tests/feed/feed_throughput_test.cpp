// The export's whole road through DvFeed: 10,000 frames and their sound, each arriving
// downstream exactly once, in order, intact and stamped with its slot.
#include "tests/feed/feed_test_support.h"

#include "common/dv_facts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr LONG kFrames = 10000;
constexpr size_t kFrameBytes = 20 * 20 * 4;

// Checks samples as they arrive, on the streaming thread, against what frame `next` must be.
struct StreamCheck {
    LONG next = 0;
    int64_t soundOffset = 0;
    int failures = 0;
    std::string firstFailure;

    void Fail(const std::string& what) {
        if (failures++ == 0) firstFailure = what;
    }
    void CheckStamps(const ReceivedSample& stamps) {
        if (stamps.start != next * 330000LL || stamps.end != (next + 1) * 330000LL) {
            std::ostringstream text;
            text << "sample " << next << " stamped " << stamps.start << ".." << stamps.end;
            Fail(text.str());
        }
    }
};

TEST(FeedThroughput, TenThousandFramesAndTheirSoundArriveExactlyOnceInOrder) {
    FeedEnvironment env;
    ASSERT_TRUE(env.Ready());
    FeedGraph graph;
    ASSERT_EQ(graph.Build({SmallVideoType()}), S_OK);

    StreamCheck pictures, sounds;
    graph.video->SetSampleHook([&](const BYTE* data, long length, const ReceivedSample& stamps) {
        pictures.CheckStamps(stamps);
        std::vector<BYTE> got(data, data + length);
        if (!IsStampedFrame(got, pictures.next) || got.size() != kFrameBytes)
            pictures.Fail("picture " + std::to_string(pictures.next) + " is not frame " + std::to_string(pictures.next));
        ++pictures.next;
    });
    graph.audio->SetSampleHook([&](const BYTE* data, long length, const ReceivedSample& stamps) {
        sounds.CheckStamps(stamps);
        int64_t expected = SoundBytesBefore(sounds.next + 1) - SoundBytesBefore(sounds.next);
        if (length != expected) sounds.Fail("sound " + std::to_string(sounds.next) + " has " + std::to_string(length) + " bytes");
        for (long i = 0; i < length; ++i) {
            if (data[i] != SoundByteAt(sounds.soundOffset + i)) {
                sounds.Fail("sound byte " + std::to_string(sounds.soundOffset + i) + " differs");
                break;
            }
        }
        sounds.soundOffset += length;
        ++sounds.next;
    });

    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    for (LONG k = 0; k < kFrames; ++k) {
        ASSERT_EQ(graph.DeliverFrame(k, kFrameBytes, kFrames), S_OK) << "frame " << k;
        ASSERT_EQ(graph.DeliverSound(k, kFrames), S_OK) << "sound " << k;
    }
    ASSERT_TRUE(graph.video->WaitForEndOfStream(1, 120000));
    ASSERT_TRUE(graph.audio->WaitForEndOfStream(1, 120000));

    EXPECT_EQ(graph.video->SampleCount(), static_cast<size_t>(kFrames));
    EXPECT_EQ(graph.audio->SampleCount(), static_cast<size_t>(kFrames));
    EXPECT_EQ(pictures.failures, 0) << pictures.firstFailure;
    EXPECT_EQ(sounds.failures, 0) << sounds.firstFailure;
    EXPECT_EQ(sounds.soundOffset, SoundBytesBefore(kFrames)) << "every sound byte once";
    EXPECT_EQ(graph.video->EndOfStreamCount(), 1);
    EXPECT_EQ(graph.audio->EndOfStreamCount(), 1);
}

}  // namespace
