// A host that takes longer than 5 s over a frame: the streams wait for it and send nothing
// meanwhile. This test sleeps 6 s.
#include "tests/feed/feed_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(FeedSlowHost, StreamsWaitForASlowFrameAndSendNothingStale) {
    constexpr size_t kFrameBytes = 20 * 20 * 4;
    FeedEnvironment env;
    ASSERT_TRUE(env.Ready());
    FeedGraph graph;
    ASSERT_EQ(graph.Build({SmallVideoType()}), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    ASSERT_EQ(graph.DeliverFrame(0, kFrameBytes, -1), S_OK);
    ASSERT_EQ(graph.DeliverSound(0, -1), S_OK);
    ASSERT_TRUE(graph.video->WaitForSamples(1));
    ASSERT_TRUE(graph.audio->WaitForSamples(1));

    std::this_thread::sleep_for(std::chrono::seconds(6));  // the slow host: longer than a stream waits
    EXPECT_EQ(graph.video->SampleCount(), 1u);
    EXPECT_EQ(graph.audio->SampleCount(), 1u);
    EXPECT_EQ(graph.video->EndOfStreamCount(), 0);

    ASSERT_EQ(graph.DeliverFrame(1, kFrameBytes, -1), S_OK);
    ASSERT_EQ(graph.DeliverSound(1, -1), S_OK);
    ASSERT_TRUE(graph.video->WaitForSamples(2));
    ASSERT_TRUE(graph.audio->WaitForSamples(2));
    std::vector<ReceivedSample> pictures = graph.video->Samples();
    EXPECT_TRUE(IsStampedFrame(pictures[1].data, 1));
    EXPECT_EQ(pictures[1].start, 330000);
    EXPECT_EQ(graph.audio->Samples()[1].data, StampedSound(1));
}

}  // namespace
