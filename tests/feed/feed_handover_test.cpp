// The hand-over between the host's deliveries and DvFeed's streaming threads in a real graph,
// with the filter's classes compiled in so the tests can see when a thread is asleep in its
// delivery slot: they meet the threads by that handshake, never by sleeping, and a lost
// wake-up fails them (a delivery runs into its 10 s bound, a stop into the guard).
#include "feed/delivery_state.h"
#include "feed/dvfeed_source.h"
#include "tests/feed/feed_test_support.h"
#include "tests/support/handshake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

constexpr size_t kSmallFrameBytes = 20 * 20 * 4;
constexpr LONG kNoLimit = -1;
constexpr auto kGuard = std::chrono::seconds(30);

bool Eventually(const std::function<bool()>& condition) { return dvtest::Eventually(condition, kGuard); }
bool StreamAsleep(DeliverySlot& slot) { return Eventually([&] { return slot.StreamWaiting(); }); }
bool HostAsleep(DeliverySlot& slot) { return Eventually([&] { return slot.HostWaiting(); }); }

ComPtr<IBaseFilter> FilterInProcess() {
    HRESULT hr = S_OK;
    CUnknown* object = CDvFeedSource::CreateInstance(nullptr, &hr);
    ComPtr<IBaseFilter> filter;
    if (!object) return filter;
    if (FAILED(hr) || FAILED(object->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid()))) {
        delete object;
        filter.Detach();
    }
    return filter;
}

// COM on the test's thread for as long as the graph lives.
struct Apartment {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~Apartment() {
        if (SUCCEEDED(result)) CoUninitialize();
    }
};

class FeedHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(com.result));
        ASSERT_EQ(graph.BuildAround(FilterInProcess(), {SmallVideoType()}), S_OK);
    }
    bool StopReturns() {
        auto stopped = std::async(std::launch::async, [this] { return graph.Stop(); });
        return stopped.wait_for(kGuard) == std::future_status::ready && SUCCEEDED(stopped.get());
    }

    Apartment com;  // goes after the graph
    FeedGraph graph;
};

TEST_F(FeedHandOver, StopWakesStreamsWaitingForADelivery) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // Both streams wait in FillBuffer with no bound on the wait: only the stop can end it.
    ASSERT_TRUE(StreamAsleep(g_videoSlot));
    ASSERT_TRUE(StreamAsleep(g_audioSlot));
    ASSERT_TRUE(StopReturns());
    EXPECT_EQ(graph.video->SampleCount(), 0u);
    EXPECT_EQ(graph.audio->SampleCount(), 0u);
    EXPECT_EQ(graph.DeliverFrame(0, kSmallFrameBytes, kNoLimit), VFW_E_WRONG_STATE);
    EXPECT_EQ(graph.DeliverSound(0, kNoLimit), VFW_E_WRONG_STATE);
}

TEST_F(FeedHandOver, ADeliveryNeverWritesIntoASampleStillDownstream) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> seen{0};
    std::atomic<bool> firstIntact{false};
    std::vector<std::vector<BYTE>> pictures;
    // The renderer holds on to the first sample, reading it after the next frame has been
    // handed over; the next frame must wait for a buffer that is not downstream.
    graph.video->SetSampleHook([&](const BYTE* data, long length, const ReceivedSample&) {
        if (seen++ == 0) {
            released.wait();
            firstIntact = std::vector<BYTE>(data, data + length) == StampedFrame(0, kSmallFrameBytes);
        }
        pictures.emplace_back(data, data + length);
    });
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    ASSERT_EQ(graph.DeliverFrame(0, kSmallFrameBytes, kNoLimit), S_OK);
    auto second = std::async(std::launch::async, [&] { return graph.DeliverFrame(1, kSmallFrameBytes, kNoLimit); });
    const bool secondWaits = HostAsleep(g_videoSlot);
    release.set_value();
    EXPECT_TRUE(secondWaits) << "the second frame did not wait for a free buffer";
    EXPECT_EQ(second.get(), S_OK);
    ASSERT_TRUE(graph.video->WaitForSamples(2));
    EXPECT_TRUE(firstIntact);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[1], StampedFrame(1, kSmallFrameBytes));
}

TEST_F(FeedHandOver, AWaitingDeliveryFailsWhenTheGraphStops) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> seen{0};
    graph.video->SetSampleHook([&](const BYTE*, long, const ReceivedSample&) {
        if (seen++ == 0) released.wait();
    });
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    ASSERT_EQ(graph.DeliverFrame(0, kSmallFrameBytes, kNoLimit), S_OK);
    auto waiting = std::async(std::launch::async, [&] { return graph.DeliverFrame(1, kSmallFrameBytes, kNoLimit); });
    const bool secondWaits = HostAsleep(g_videoSlot);
    auto stopped = std::async(std::launch::async, [&] { return graph.Stop(); });
    // Stopping withdraws the stream's target before it waits for the stream's thread, which
    // is still held downstream.
    EXPECT_EQ(waiting.get(), VFW_E_WRONG_STATE);
    release.set_value();
    EXPECT_TRUE(secondWaits);
    EXPECT_TRUE(SUCCEEDED(stopped.get()));
    EXPECT_EQ(seen.load(), 1);
}

}  // namespace
