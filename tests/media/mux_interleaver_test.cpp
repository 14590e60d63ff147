// MuxInterleaver: chunks leave in time order only once no input can still send an earlier
// one; full queues hold their producer back; Release frees every waiting producer.
#include "platform/media/filters/mux_interleaver.h"

#include <gtest/gtest.h>

#include "tests/support/handshake.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace dvmedia {
namespace {

using namespace std::chrono_literals;

MuxChunk Chunk(unsigned stream, int64_t start, uint8_t tag = 0) {
    MuxChunk chunk;
    chunk.stream = stream;
    chunk.start = start;
    chunk.bytes = {tag};
    return chunk;
}

std::vector<int64_t> PopAllReady(MuxInterleaver& queues) {
    std::vector<int64_t> starts;
    MuxChunk chunk;
    while (queues.PopReady(&chunk)) starts.push_back(chunk.start);
    return starts;
}

TEST(MuxInterleaverOrder, HoldsChunksUntilEveryStreamHasOne) {
    MuxInterleaver queues(8);
    queues.Reset(2);
    ASSERT_TRUE(queues.Push(Chunk(0, 0)));
    ASSERT_TRUE(queues.Push(Chunk(0, 333667)));
    EXPECT_TRUE(PopAllReady(queues).empty()) << "stream 1 may still send something earlier";
    ASSERT_TRUE(queues.Push(Chunk(1, 0)));
    // Video 0 and sound 0 tie: the lower stream goes first; then sound 0, then nothing until
    // stream 1 shows where it goes next.
    MuxChunk first, second, none;
    ASSERT_TRUE(queues.PopReady(&first));
    EXPECT_EQ(first.stream, 0u);
    EXPECT_EQ(first.start, 0);
    ASSERT_TRUE(queues.PopReady(&second));
    EXPECT_EQ(second.stream, 1u);
    EXPECT_FALSE(queues.PopReady(&none));
}

TEST(MuxInterleaverOrder, EndedStreamNoLongerHoldsOthersBack) {
    MuxInterleaver queues(8);
    queues.Reset(2);
    ASSERT_TRUE(queues.Push(Chunk(0, 10)));
    ASSERT_TRUE(queues.Push(Chunk(0, 20)));
    queues.End(1);
    EXPECT_EQ(PopAllReady(queues), (std::vector<int64_t>{10, 20}));
    EXPECT_FALSE(queues.AllEnded());
    queues.End(0);
    EXPECT_TRUE(queues.AllEnded());
}

TEST(MuxInterleaverOrder, MergesTwoStreamsByStartTime) {
    MuxInterleaver queues(64);
    queues.Reset(2);
    // Video every 333667, sound every 333437 (1067 samples at 32 kHz): the sound drifts
    // ahead, so somewhere a sound chunk must come before the video chunk of its index.
    for (int k = 0; k < 40; ++k) {
        ASSERT_TRUE(queues.Push(Chunk(0, k * 333667)));
        ASSERT_TRUE(queues.Push(Chunk(1, k * 333437)));
    }
    queues.End(0);
    queues.End(1);
    const std::vector<int64_t> starts = PopAllReady(queues);
    ASSERT_EQ(starts.size(), 80u);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
}

TEST(MuxInterleaverOrder, PopAnyFlushesWhatIsLeftInTimeOrder) {
    MuxInterleaver queues(8);
    queues.Reset(3);
    ASSERT_TRUE(queues.Push(Chunk(2, 5)));
    ASSERT_TRUE(queues.Push(Chunk(0, 7)));
    ASSERT_TRUE(queues.Push(Chunk(0, 9)));
    EXPECT_TRUE(PopAllReady(queues).empty()) << "stream 1 has neither data nor an end";
    std::vector<int64_t> starts;
    MuxChunk chunk;
    while (queues.PopAny(&chunk)) starts.push_back(chunk.start);
    EXPECT_EQ(starts, (std::vector<int64_t>{5, 7, 9}));
}

TEST(MuxInterleaverRefusals, PushAfterEndOrToAnUnknownStreamIsRefused) {
    MuxInterleaver queues(8);
    queues.Reset(1);
    EXPECT_FALSE(queues.Push(Chunk(1, 0)));
    queues.End(0);
    EXPECT_FALSE(queues.Push(Chunk(0, 0)));
}

// How long a wake-up may take before the test calls it lost: far beyond any scheduling delay.
constexpr auto kWakeUpWait = dvtest::kHandshakeBound;

// Waits until `blocked()` reports a caller waiting inside the interleaver.
template <class Probe>
bool WaitUntilBlocked(Probe blocked) {
    return dvtest::Eventually([&] { return blocked() != 0; });
}

TEST(MuxInterleaverBackpressure, FullQueueBlocksItsProducerUntilAChunkLeaves) {
    MuxInterleaver queues(2);
    queues.Reset(2);
    ASSERT_TRUE(queues.Push(Chunk(0, 0)));
    ASSERT_TRUE(queues.Push(Chunk(0, 1)));
    std::atomic<bool> pushed{false};
    auto producer = std::async(std::launch::async, [&] {
        queues.Push(Chunk(0, 2));
        pushed = true;
    });
    EXPECT_TRUE(WaitUntilBlocked([&] { return queues.BlockedPushes(); }) || pushed.load());
    EXPECT_FALSE(pushed.load()) << "a third chunk went into a queue of two";
    queues.End(1);
    MuxChunk chunk;
    ASSERT_TRUE(queues.PopReady(&chunk));
    const bool woken = producer.wait_for(kWakeUpWait) == std::future_status::ready;
    if (!woken) queues.Release();   // lets the test end
    EXPECT_TRUE(woken) << "the blocked producer was never woken";
    producer.get();
    EXPECT_TRUE(pushed.load());
}

TEST(MuxInterleaverBackpressure, ReleaseWakesABlockedProducerAndRefusesLaterPushes) {
    MuxInterleaver queues(1);
    queues.Reset(2);
    ASSERT_TRUE(queues.Push(Chunk(0, 0)));
    auto producer = std::async(std::launch::async, [&] { return queues.Push(Chunk(0, 1)); });
    ASSERT_TRUE(WaitUntilBlocked([&] { return queues.BlockedPushes(); }));
    queues.Release();
    if (producer.wait_for(kWakeUpWait) != std::future_status::ready) {
        MuxChunk chunk;
        queues.PopAny(&chunk);   // lets the test end
        FAIL() << "the blocked producer was never woken";
    }
    EXPECT_FALSE(producer.get());
    EXPECT_FALSE(queues.Push(Chunk(1, 0)));
    queues.Reset(2);
    EXPECT_TRUE(queues.Push(Chunk(1, 0))) << "a new run accepts chunks again";
}

TEST(MuxInterleaverStopWait, ReturnsAsSoonAsTheLastStreamEnds) {
    MuxInterleaver queues(8);
    queues.Reset(2);
    queues.End(0);
    // The quiet time is longer than the wake-up is given: only the End can end the wait.
    auto waiter = std::async(std::launch::async, [&] { return queues.WaitForAllEnded(24h, 48h); });
    ASSERT_TRUE(WaitUntilBlocked([&] { return queues.WaitingForEnds(); }));
    queues.End(1);
    const bool woken = waiter.wait_for(kWakeUpWait) == std::future_status::ready;
    if (!woken) queues.Release();   // a second notification lets the test end
    EXPECT_TRUE(woken) << "the end never woke the wait";
    EXPECT_TRUE(waiter.get());
}

TEST(MuxInterleaverStopWait, GivesUpWhenNothingArrives) {
    MuxInterleaver queues(8);
    queues.Reset(2);
    queues.End(0);
    EXPECT_FALSE(queues.WaitForAllEnded(50ms, 10s));
}

TEST(MuxInterleaverStopWait, KeepsWaitingWhileDataStillArrives) {
    MuxInterleaver queues(64);
    queues.Reset(2);
    std::atomic<bool> done{false};
    // The gaps are the behaviour under test: data that keeps coming, each time within the quiet time.
    std::thread producer([&] {
        for (int k = 0; k < 6; ++k) {
            std::this_thread::sleep_for(40ms);
            queues.Push(Chunk(0, k));
        }
        queues.End(0);
        queues.End(1);
        done = true;
    });
    // Each gap (40 ms) is shorter than the quiet time (150 ms); the whole is longer.
    EXPECT_TRUE(queues.WaitForAllEnded(150ms, 20s));
    producer.join();
}

}  // namespace
}  // namespace dvmedia
