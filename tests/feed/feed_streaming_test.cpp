// DvFeed streaming in a real graph: what each delivery becomes downstream, the time stamps,
// how and when the streams end, stop and restart.
#include "tests/feed/feed_test_support.h"

#include "common/dv_facts.h"

#include <dv_debug.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Runs the filter in a graph with two recording renderers and follows pictures and sounds from
// delivery to arrival. Pause starts one streaming thread per pin; a delivery waits until its
// stream has a buffer, fills it and lets the stream send it on. The frame limit passed with a
// delivery applies to both streams, and a stream whose count reaches it sends end of stream. The
// graph must be built and paused before deliveries are taken, and since samples arrive on other
// threads, tests wait for a count or an end before they read the recordings.
constexpr size_t kSmallFrameBytes = 20 * 20 * 4;
// With this limit a stream has no end of its own: it waits for the next delivery until the graph
// is stopped or a later delivery brings a real limit.
constexpr LONG kNoLimit = -1;

class FeedStreaming : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.Ready()) << std::hex << env.RegisterResult();
        // The graph is built but left stopped, so a test can still change a renderer or try
        // deliveries before streaming starts.
        ASSERT_EQ(graph.Build({SmallVideoType()}), S_OK);
    }
    // Picture and sound of frames [from, to) with `limit`, as the export delivers them.
    void DeliverFrames(LONG from, LONG to, LONG limit) {
        // Picture and sound alternate, keeping both streams at the same count. A failed ASSERT
        // leaves this helper but not the test that called it.
        for (LONG k = from; k < to; ++k) {
            ASSERT_EQ(graph.DeliverFrame(k, kSmallFrameBytes, limit), S_OK) << "frame " << k;
            ASSERT_EQ(graph.DeliverSound(k, limit), S_OK) << "sound " << k;
        }
    }
    // Stops the graph on another thread; false if it has not returned after a minute (the
    // guard against a stop that never wakes the streams).
    bool StopReturns() {
        auto stopped = std::async(std::launch::async, [this] { return graph.Stop(); });
        return stopped.wait_for(std::chrono::seconds(60)) == std::future_status::ready &&
               SUCCEEDED(stopped.get());
    }

    FeedEnvironment env;
    FeedGraph graph;
};

TEST_F(FeedStreaming, EachDeliveryBecomesOneStampedSample) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    DeliverFrames(0, 5, kNoLimit);
    ASSERT_TRUE(graph.video->WaitForSamples(5));
    ASSERT_TRUE(graph.audio->WaitForSamples(5));
    std::vector<ReceivedSample> pictures = graph.video->Samples();
    std::vector<ReceivedSample> sounds = graph.audio->Samples();
    ASSERT_EQ(pictures.size(), 5u);
    ASSERT_EQ(sounds.size(), 5u);
    for (LONG k = 0; k < 5; ++k) {
        const ReceivedSample& picture = pictures[static_cast<size_t>(k)];
        EXPECT_TRUE(IsStampedFrame(picture.data, k)) << k;
        EXPECT_EQ(picture.data.size(), kSmallFrameBytes);
        EXPECT_EQ(picture.timeResult, S_OK);
        // Times are in units of 100 ns, so a sample lasts 33 ms and begins where the one before
        // ended: sample 2 runs from 660000 to 990000.
        EXPECT_EQ(picture.start, k * 330000);
        EXPECT_EQ(picture.end, (k + 1) * 330000);
        EXPECT_EQ(picture.mediaTimeResult, S_OK);
        EXPECT_EQ(picture.mediaStart, k * 330000);
        EXPECT_EQ(picture.mediaEnd, (k + 1) * 330000);
        EXPECT_TRUE(picture.syncPoint);

        const ReceivedSample& sound = sounds[static_cast<size_t>(k)];
        EXPECT_EQ(sound.data, StampedSound(k)) << k;
        EXPECT_EQ(sound.timeResult, S_OK);
        EXPECT_EQ(sound.start, k * 330000);
        EXPECT_EQ(sound.end, (k + 1) * 330000);
        // Sounds carry a stream time but no media time and no sync point mark, unlike the
        // pictures.
        EXPECT_NE(sound.mediaTimeResult, S_OK);
        EXPECT_FALSE(sound.syncPoint);
    }
    EXPECT_EQ(graph.video->EndOfStreamCount(), 0);
    EXPECT_EQ(graph.audio->EndOfStreamCount(), 0);
}

TEST_F(FeedStreaming, StreamsEndAtTheFrameLimit) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // Frames 0, 1 and 2 bring the count to the limit of 3, so no further call is needed to end the
    // streams.
    DeliverFrames(0, 3, 3);
    ASSERT_TRUE(graph.video->WaitForEndOfStream());
    ASSERT_TRUE(graph.audio->WaitForEndOfStream());
    EXPECT_EQ(graph.video->SampleCount(), 3u);
    EXPECT_EQ(graph.audio->SampleCount(), 3u);
    // An ended stream refuses at once rather than holding the host for the wait bound.
    EXPECT_EQ(graph.DeliverFrame(3, kSmallFrameBytes, 3), VFW_E_WRONG_STATE);
    EXPECT_EQ(graph.DeliverSound(3, 3), VFW_E_WRONG_STATE);
    // Checked again after the refused deliveries: they must add neither a sample nor a second end
    // of stream.
    EXPECT_EQ(graph.video->SampleCount(), 3u);
    EXPECT_EQ(graph.video->EndOfStreamCount(), 1);
}

TEST_F(FeedStreaming, LimitZeroEndsBothStreamsWithoutASample) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // The frame is a good one, so the S_FALSE below is due to the limit and not to the data.
    std::vector<BYTE> frame = StampedFrame(0, kSmallFrameBytes);
    EXPECT_EQ(graph.deliver->DeliverVideoFrame(frame.data(), static_cast<ULONG>(frame.size()), 0), S_FALSE);
    ASSERT_TRUE(graph.video->WaitForEndOfStream());
    // No sound was delivered in this test; the audio stream ends because the limit that came with
    // the picture holds for it too.
    ASSERT_TRUE(graph.audio->WaitForEndOfStream());
    EXPECT_EQ(graph.video->SampleCount(), 0u);
    EXPECT_EQ(graph.audio->SampleCount(), 0u);
    EXPECT_EQ(graph.DeliverSound(0, 0), VFW_E_WRONG_STATE);
}

TEST_F(FeedStreaming, LimitChangedWhileWaitingEndsTheStreamAtOnce) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // Two frames without a limit leave both counts at 2, exactly the limit that arrives next.
    DeliverFrames(0, 2, kNoLimit);
    ASSERT_TRUE(graph.video->WaitForSamples(2));
    // The streams now wait for frame 2; a sound delivery telling them the export ends at 2
    // wakes the video stream too.
    EXPECT_EQ(graph.DeliverSoundBytes(StampedSound(2), 0, 2), VFW_E_WRONG_STATE);
    ASSERT_TRUE(graph.video->WaitForEndOfStream());
    ASSERT_TRUE(graph.audio->WaitForEndOfStream());
    EXPECT_EQ(graph.video->SampleCount(), 2u);
    EXPECT_EQ(graph.audio->SampleCount(), 2u);
}

TEST_F(FeedStreaming, WithoutALimitTheStreamsWaitAndSendNothingUndelivered) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    DeliverFrames(0, 2, kNoLimit);
    ASSERT_TRUE(graph.video->WaitForSamples(2));
    ASSERT_TRUE(graph.audio->WaitForSamples(2));
    // A third delivery lands only once its stream waits for it again: whatever the stream
    // had sent meanwhile would come before it.
    DeliverFrames(2, 3, kNoLimit);
    ASSERT_TRUE(graph.video->WaitForSamples(3));
    ASSERT_TRUE(graph.audio->WaitForSamples(3));
    // After the stop the recordings can no longer grow, so the exact counts below are final.
    ASSERT_TRUE(StopReturns());
    std::vector<ReceivedSample> pictures = graph.video->Samples();
    std::vector<ReceivedSample> sounds = graph.audio->Samples();
    ASSERT_EQ(pictures.size(), 3u);
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_TRUE(IsStampedFrame(pictures[2].data, 2));
    EXPECT_EQ(sounds[2].data, StampedSound(2));
    // Being stopped is not an end: a stream that still waits for data leaves without sending end
    // of stream.
    EXPECT_EQ(graph.video->EndOfStreamCount(), 0);
    EXPECT_EQ(graph.audio->EndOfStreamCount(), 0);
}

TEST_F(FeedStreaming, DeliveryBeforeStreamingStartsIsRefusedAtOnce) {
    // The answer comes from the graph being stopped, before a buffer is involved, so the same
    // frame 0 can be delivered again after Pause and becomes the first sample.
    EXPECT_EQ(graph.DeliverFrame(0, kSmallFrameBytes, kNoLimit), VFW_E_WRONG_STATE);
    EXPECT_EQ(graph.DeliverSound(0, kNoLimit), VFW_E_WRONG_STATE);
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    DeliverFrames(0, 1, kNoLimit);
    ASSERT_TRUE(graph.video->WaitForSamples(1));
    EXPECT_TRUE(IsStampedFrame(graph.video->Samples()[0].data, 0));
}

TEST_F(FeedStreaming, DeliveriesRightAfterPauseWaitForTheFirstBufferAndLand) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // No pause between: the streaming threads have only just started.
    DeliverFrames(0, 3, kNoLimit);
    ASSERT_TRUE(graph.video->WaitForSamples(3));
    ASSERT_TRUE(graph.audio->WaitForSamples(3));
    std::vector<ReceivedSample> pictures = graph.video->Samples();
    std::vector<ReceivedSample> sounds = graph.audio->Samples();
    for (LONG k = 0; k < 3; ++k) {
        EXPECT_TRUE(IsStampedFrame(pictures[static_cast<size_t>(k)].data, k)) << k;
        EXPECT_EQ(sounds[static_cast<size_t>(k)].data, StampedSound(k)) << k;
    }
}

TEST_F(FeedStreaming, RestartStampsFromZeroAndTheCountCarriesOn) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // Two of four frames: the limit is not reached, so the stop finds the streams still waiting.
    DeliverFrames(0, 2, 4);
    ASSERT_TRUE(graph.video->WaitForSamples(2));
    ASSERT_TRUE(graph.audio->WaitForSamples(2));
    ASSERT_TRUE(StopReturns());

    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // The second run continues the count at 2 and reaches 4 with two more frames.
    DeliverFrames(2, 4, 4);
    // Two more reach the limit of 4: the count did not start again.
    ASSERT_TRUE(graph.video->WaitForEndOfStream());
    ASSERT_TRUE(graph.audio->WaitForEndOfStream());
    std::vector<ReceivedSample> pictures = graph.video->Samples();
    std::vector<ReceivedSample> sounds = graph.audio->Samples();
    ASSERT_EQ(pictures.size(), 4u);
    ASSERT_EQ(sounds.size(), 4u);
    // The renderers keep what they recorded before the stop, so entries 2 and 3 belong to the
    // second run.
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_TRUE(IsStampedFrame(pictures[i].data, static_cast<LONG>(i)));
        // Time stamps start again although the count does not: entry 2 starts at 0 and entry 3 at
        // 330000.
        EXPECT_EQ(pictures[i].start, static_cast<REFERENCE_TIME>(i - 2) * 330000);
        EXPECT_EQ(sounds[i].start, static_cast<REFERENCE_TIME>(i - 2) * 330000);
    }
}

TEST_F(FeedStreaming, ARefusedFrameReleasesNoSample) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // Missing data answers S_FALSE, a success code, whereas an impossible length answers
    // E_INVALIDARG. A caller has to tell the two apart by value and not with FAILED alone.
    EXPECT_EQ(graph.deliver->DeliverVideoFrame(nullptr, kSmallFrameBytes, kNoLimit), S_FALSE);
    EXPECT_EQ(graph.deliver->DeliverAudioBlock(nullptr, 100, kNoLimit), S_FALSE);
    const BYTE* nothing = nullptr;
    // One level deeper than the call before: the block pointer itself is valid, but the data
    // pointer it leads to is null.
    SoundBlock nullChain(nothing);
    EXPECT_EQ(graph.deliver->DeliverAudioBlock(nullChain.Block(), 100, kNoLimit), S_FALSE);
    std::vector<BYTE> frame = StampedFrame(0, kSmallFrameBytes);
    EXPECT_EQ(graph.deliver->DeliverVideoFrame(frame.data(), 0, kNoLimit), E_INVALIDARG);
    // -2 is an error, while -1 is taken as an empty sound in the test of sound lengths.
    EXPECT_EQ(graph.DeliverSoundBytes(StampedSound(0), -2, kNoLimit), E_INVALIDARG);

    // The refusals released nothing: the next two deliveries are the first two samples.
    DeliverFrames(7, 9, kNoLimit);
    ASSERT_TRUE(graph.video->WaitForSamples(2));
    ASSERT_TRUE(graph.audio->WaitForSamples(2));
    ASSERT_TRUE(StopReturns());
    ASSERT_EQ(graph.video->SampleCount(), 2u);
    ASSERT_EQ(graph.audio->SampleCount(), 2u);
    // Frames 7 and 8 are used because the refused calls carried frame 0, which would be recognised
    // here had it slipped through.
    EXPECT_TRUE(IsStampedFrame(graph.video->Samples()[0].data, 7));
    EXPECT_EQ(graph.audio->Samples()[0].data, StampedSound(7));
    EXPECT_TRUE(IsStampedFrame(graph.video->Samples()[1].data, 8));
}

TEST_F(FeedStreaming, ASoundSampleCarriesExactlyTheDeliveredBytes) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    struct Case {
        LONG length;
        HRESULT result;
        size_t carried;
    };
    // The lengths cover a normal block, the exact maximum, one sample frame, the two ways to send
    // nothing, and 100 bytes too many, which are dropped with DVFEED_S_TRUNCATED.
    const Case cases[] = {
        {4000, S_OK, 4000},
        {dv::kMaxAudioBytesPerFrame32k, S_OK, dv::kMaxAudioBytesPerFrame32k},
        {4268, S_OK, 4268},
        {4, S_OK, 4},
        {0, S_OK, 0},
        {-1, S_OK, 0},
        {dv::kMaxAudioBytesPerFrame32k + 100, DVFEED_S_TRUNCATED, dv::kMaxAudioBytesPerFrame32k},
    };
    // As long as the longest case, so every row can take its bytes from the front of the same
    // source.
    std::vector<BYTE> source(dv::kMaxAudioBytesPerFrame32k + 100);
    // The bytes depend on their position, so a block copied from the wrong offset would not
    // compare equal.
    for (size_t i = 0; i < source.size(); ++i) source[i] = SoundByteAt(static_cast<int64_t>(i));
    for (const Case& c : cases) {
        EXPECT_EQ(graph.DeliverSoundBytes(source, c.length, kNoLimit), c.result) << c.length;
    }
    // Empty sounds count as samples too, so there is one for each row. No pictures are delivered
    // here: the sound stream does not wait for the video stream.
    ASSERT_TRUE(graph.audio->WaitForSamples(std::size(cases)));
    std::vector<ReceivedSample> sounds = graph.audio->Samples();
    ASSERT_EQ(sounds.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<BYTE> expected(source.begin(), source.begin() + static_cast<long>(cases[i].carried));
        EXPECT_EQ(sounds[i].data, expected) << cases[i].length;
        // An empty sound still takes up its 33 ms: row 4, with length 0, starts at 1320000 and the
        // next one at 1650000.
        EXPECT_EQ(sounds[i].start, static_cast<REFERENCE_TIME>(i) * 330000);
    }
}

TEST_F(FeedStreaming, AFrameLongerThanTheSampleIsCutToIt) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // Three times the picture: 4800 bytes for a sample of 1600, of which the first 1600 must
    // arrive.
    std::vector<BYTE> frame = StampedFrame(5, kSmallFrameBytes * 3);
    EXPECT_EQ(graph.deliver->DeliverVideoFrame(frame.data(), static_cast<ULONG>(frame.size()), kNoLimit),
              DVFEED_S_TRUNCATED);
    ASSERT_TRUE(graph.video->WaitForSamples(1));
    ReceivedSample picture = graph.video->Samples()[0];
    ASSERT_EQ(picture.data.size(), kSmallFrameBytes);
    EXPECT_TRUE(std::equal(picture.data.begin(), picture.data.end(), frame.begin()));
}

TEST_F(FeedStreaming, AFrameFillsItsSampleWholeOrIsRefused) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    struct Case {
        LONG frame;
        size_t length;
        HRESULT result;
    };
    const Case cases[] = {
        {0, kSmallFrameBytes, S_OK},
        {1, kSmallFrameBytes * 3, DVFEED_S_TRUNCATED},
        // Shorter than the picture: it would go out with the previous frame's tail.
        {2, kSmallFrameBytes - 1, E_INVALIDARG},
        {3, 4, E_INVALIDARG},
        {4, kSmallFrameBytes, S_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graph.DeliverFrame(c.frame, c.length, kNoLimit), c.result) << c.frame;
    }
    // The refused ones left the buffer free: the next whole frame is the next sample.
    EXPECT_EQ(graph.DeliverFrame(5, kSmallFrameBytes, kNoLimit), S_OK);
    // Six deliveries were made and two refused, which leaves four samples.
    ASSERT_TRUE(graph.video->WaitForSamples(4));
    ASSERT_TRUE(StopReturns());
    std::vector<ReceivedSample> pictures = graph.video->Samples();
    ASSERT_EQ(pictures.size(), 4u);
    // Frames 2 and 3 were too short, at 1599 and 4 bytes, and leave no gap: frame 4 directly
    // follows frame 1.
    const LONG carried[] = {0, 1, 4, 5};
    for (size_t i = 0; i < 4; ++i) {
        // The expected picture is the first 1600 bytes of a long frame, which fits both the frames
        // delivered at exact size and frame 1, delivered at 4800 bytes and cut.
        std::vector<BYTE> whole = StampedFrame(carried[i], kSmallFrameBytes * 3);
        EXPECT_EQ(pictures[i].data, std::vector<BYTE>(whole.begin(), whole.begin() + kSmallFrameBytes))
            << "sample " << i << " is frame " << carried[i] << ", exactly one picture long";
    }
}

TEST_F(FeedStreaming, TheEndingDeliveryReturnsOnceBothEndsOfStreamAreDownstream) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    DeliverFrames(0, 3, kNoLimit);
    // With no data, no length and a limit of 0 the call does nothing but end the export. The limit
    // is below the 3 frames already sent, and that ends the streams just as reaching it would.
    // S_FALSE is the normal answer here.
    EXPECT_EQ(graph.deliver->DeliverVideoFrame(nullptr, 0, 0), S_FALSE);
    // Looked at without waiting: the graph's stop may follow at once.
    EXPECT_EQ(graph.video->SampleCount(), 3u);
    EXPECT_EQ(graph.audio->SampleCount(), 3u);
    EXPECT_EQ(graph.video->EndOfStreamCount(), 1);
    EXPECT_EQ(graph.audio->EndOfStreamCount(), 1);
}

TEST_F(FeedStreaming, TheEndingDeliveryOfAStoppedGraphHasNothingToWaitFor) {
    // No streaming thread was ever started, so the call must return without waiting for an end of
    // stream. It answers S_FALSE, not the VFW_E_WRONG_STATE that an ordinary delivery gets from a
    // stopped graph.
    EXPECT_EQ(graph.deliver->DeliverVideoFrame(nullptr, 0, 0), S_FALSE);
}

TEST_F(FeedStreaming, ARefusalDownstreamEndsThatStreamsDeliveriesAtOnce) {
    // Set before Pause, so that the very first picture meets the refusal.
    graph.video->FailReceiveWith(E_FAIL);
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // The result covers the copy into the buffer; the stream passes the sample on afterwards, so
    // the renderer's E_FAIL cannot show up in this call.
    EXPECT_EQ(graph.DeliverFrame(0, kSmallFrameBytes, kNoLimit), S_OK) << "taken, then refused downstream";
    EXPECT_EQ(graph.DeliverSound(0, kNoLimit), S_OK);
    // Not the 10 s bound's VFW_E_TIMEOUT: the ended stream refuses as soon as its loop is over.
    EXPECT_EQ(graph.DeliverFrame(1, kSmallFrameBytes, kNoLimit), VFW_E_WRONG_STATE);
    EXPECT_EQ(graph.DeliverSound(1, kNoLimit), S_OK) << "the sound stream goes on";
    // The ending delivery tells the export that not everything went downstream.
    EXPECT_EQ(graph.deliver->DeliverVideoFrame(nullptr, 0, 0), E_FAIL);
    // Both sounds went through, and the audio stream closed normally despite the failure beside
    // it.
    EXPECT_EQ(graph.audio->SampleCount(), 2u);
    EXPECT_EQ(graph.audio->EndOfStreamCount(), 1);
    // A stream stopped by a refusal sends no end of stream; the E_FAIL of the ending delivery is
    // how the host learns of it.
    EXPECT_EQ(graph.video->EndOfStreamCount(), 0);
}

TEST_F(FeedStreaming, ThreadStartIsReportedToTheDebugger) {
    // Opened before Pause because the messages are written as the streaming threads start.
    DvDebugChannelBegin();
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // Stopping first makes sure both threads have come and gone before the text is read.
    ASSERT_TRUE(StopReturns());
    std::string text = DvDebugChannelText();
    DvDebugChannelEnd();
    EXPECT_NE(text.find("CVideoCorse ThreadCreate\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CAudioCorse ThreadCreate\n"), std::string::npos) << text;
}

// Two graphs follow each other in one process, under one environment. The inner scope destroys the
// first before the second is built, so whatever the second inherited would have to be state kept
// outside the filter.
TEST(FeedLifetime, ANewFilterStartsFreshAfterAnExportEndedWithLimitZero) {
    FeedEnvironment env;
    ASSERT_TRUE(env.Ready());
    {
        FeedGraph first;
        ASSERT_EQ(first.Build({SmallVideoType()}), S_OK);
        ASSERT_TRUE(SUCCEEDED(first.Pause()));
        std::vector<BYTE> frame = StampedFrame(0, kSmallFrameBytes);
        first.deliver->DeliverVideoFrame(frame.data(), static_cast<ULONG>(frame.size()), 0);
        // Waiting for the end makes sure the limit of 0 has taken effect before the graph goes.
        ASSERT_TRUE(first.video->WaitForEndOfStream());
    }
    FeedGraph second;
    ASSERT_EQ(second.Build({SmallVideoType()}), S_OK);
    ASSERT_TRUE(SUCCEEDED(second.Pause()));
    // An inherited limit or ended state would show here as a refusal instead of S_OK.
    EXPECT_EQ(second.DeliverFrame(0, kSmallFrameBytes, kNoLimit), S_OK);
    EXPECT_EQ(second.DeliverSound(0, kNoLimit), S_OK);
    ASSERT_TRUE(second.video->WaitForSamples(1));
    ASSERT_TRUE(second.audio->WaitForSamples(1));
    EXPECT_EQ(second.video->EndOfStreamCount(), 0);
}

}  // namespace
