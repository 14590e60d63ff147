// The hand-over monitor between a delivery and its stream, on its own: with short bounds, a
// stream thread of the test's making and a buffer that stands in for a sample.
#include "delivery_slot.h"

#include "dvfeed_deliver.h"

#include <dshow.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kShortBound = 100;
constexpr DWORD kLongBound = 60000;

class DeliverySlotTest : public ::testing::Test {
protected:
    void SetUp() override { slot.Open(kStream, 0); }

    // A stream publishing `buffer` with `count` samples delivered so far, on its own thread.
    std::future<DeliverySlot::Outcome> StreamWaits(LONG count = 0) {
        return std::async(std::launch::async, [this, count] {
            return slot.AwaitDelivery(kStream, buffer.data(), static_cast<LONG>(buffer.size()), count, &length);
        });
    }
    HRESULT Deliver(const std::vector<BYTE>& data, DWORD bound = kLongBound) {
        return slot.Accept(data.data(), data.size(), bound);
    }

    static constexpr int kStreamTag = 0;
    const void* const kStream = &kStreamTag;
    std::atomic<LONG> limit{-1};
    DeliverySlot slot{limit};
    std::vector<BYTE> buffer = std::vector<BYTE>(8, 0xEE);
    LONG length = -1;
};

TEST_F(DeliverySlotTest, ADeliveryLandsInThePublishedBuffer) {
    auto stream = StreamWaits();
    EXPECT_EQ(Deliver({1, 2, 3}), S_OK);
    EXPECT_EQ(stream.get(), DeliverySlot::Outcome::Delivered);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(buffer, (std::vector<BYTE>{1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(DeliverySlotTest, ADeliveryLongerThanTheBufferIsCut) {
    auto stream = StreamWaits();
    EXPECT_EQ(Deliver(std::vector<BYTE>(20, 7)), DVFEED_S_TRUNCATED);
    EXPECT_EQ(stream.get(), DeliverySlot::Outcome::Delivered);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(buffer, std::vector<BYTE>(8, 7));
}

TEST_F(DeliverySlotTest, ADeliveryWaitsForTheStreamToPublish) {
    auto delivery = std::async(std::launch::async, [this] { return Deliver({9}); });
    EXPECT_EQ(delivery.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    auto stream = StreamWaits();
    EXPECT_EQ(delivery.get(), S_OK);
    EXPECT_EQ(stream.get(), DeliverySlot::Outcome::Delivered);
    EXPECT_EQ(buffer[0], 9);
}

TEST_F(DeliverySlotTest, WithoutAPublishedBufferADeliveryTimesOut) {
    EXPECT_EQ(Deliver({1}, kShortBound), VFW_E_TIMEOUT);
}

TEST_F(DeliverySlotTest, ABufferTakenDownstreamIsNeverWrittenAgain) {
    std::promise<void> published;
    std::thread stream([&] {
        std::vector<BYTE> first(4, 0);
        LONG got = 0;
        // The stream takes the first delivery and publishes nothing more until told.
        auto outcome = slot.AwaitDelivery(kStream, first.data(), 4, 0, &got);
        EXPECT_EQ(outcome, DeliverySlot::Outcome::Delivered);
        EXPECT_EQ(first, (std::vector<BYTE>{1, 1, 1, 1}));
        published.set_value();
    });
    EXPECT_EQ(Deliver({1, 1, 1, 1}), S_OK);
    published.get_future().wait();
    stream.join();
    // The taken buffer is gone downstream; the next delivery must wait for a new one.
    EXPECT_EQ(Deliver({2, 2, 2, 2}, kShortBound), VFW_E_TIMEOUT);
}

TEST_F(DeliverySlotTest, ClosingWakesAWaitingStream) {
    auto stream = StreamWaits();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slot.Close(kStream);
    EXPECT_EQ(stream.get(), DeliverySlot::Outcome::Stopped);
    EXPECT_EQ(Deliver({1}), VFW_E_WRONG_STATE);
}

TEST_F(DeliverySlotTest, ClosingWakesAWaitingDelivery) {
    auto delivery = std::async(std::launch::async, [this] { return Deliver({1}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slot.Close(kStream);
    EXPECT_EQ(delivery.get(), VFW_E_WRONG_STATE);
}

TEST_F(DeliverySlotTest, ADeliveryThatLandedStillGoesOutWhenTheSlotCloses) {
    auto stream = StreamWaits();
    EXPECT_EQ(Deliver({5}), S_OK);
    slot.Close(kStream);
    EXPECT_EQ(stream.get(), DeliverySlot::Outcome::Delivered);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(slot.AwaitDelivery(kStream, buffer.data(), 8, 1, &length), DeliverySlot::Outcome::Stopped);
}

TEST_F(DeliverySlotTest, AClosedSlotRefusesAtOnceAndOpensAgain) {
    slot.Close(kStream);
    EXPECT_EQ(Deliver({1}), VFW_E_WRONG_STATE);
    EXPECT_EQ(slot.AwaitDelivery(kStream, buffer.data(), 8, 0, &length), DeliverySlot::Outcome::Stopped);
    slot.Open(kStream, 0);
    auto stream = StreamWaits();
    EXPECT_EQ(Deliver({3}), S_OK);
    EXPECT_EQ(stream.get(), DeliverySlot::Outcome::Delivered);
}

TEST_F(DeliverySlotTest, OnlyTheOwningStreamCloses) {
    int other = 0;
    slot.Close(&other);
    auto stream = StreamWaits();
    EXPECT_EQ(Deliver({4}), S_OK);
    EXPECT_EQ(stream.get(), DeliverySlot::Outcome::Delivered);
}

TEST_F(DeliverySlotTest, TheLimitEndsTheStreamAndRefusesDeliveries) {
    struct Case {
        LONG limit;
        LONG count;
        bool ends;
    };
    const Case cases[] = {{3, 3, true}, {0, 5, true}, {0, 0, true}, {-1, 0, false}, {2, 3, false}, {4, 3, false}};
    for (const Case& c : cases) {
        limit = c.limit;
        slot.Open(kStream, c.count);
        if (c.ends) {
            EXPECT_EQ(slot.AwaitDelivery(kStream, buffer.data(), 8, c.count, &length),
                      DeliverySlot::Outcome::LimitReached)
                << c.limit << " at " << c.count;
            EXPECT_EQ(Deliver({1}), VFW_E_WRONG_STATE) << c.limit << " at " << c.count;
        } else {
            auto stream = StreamWaits(c.count);
            EXPECT_EQ(Deliver({1}), S_OK) << c.limit << " at " << c.count;
            EXPECT_EQ(stream.get(), DeliverySlot::Outcome::Delivered);
        }
    }
}

TEST_F(DeliverySlotTest, ALimitStoredWhileWaitingWakesTheStream) {
    auto stream = StreamWaits(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    limit = 2;
    slot.Wake();
    EXPECT_EQ(stream.get(), DeliverySlot::Outcome::LimitReached);
}

TEST_F(DeliverySlotTest, ATakenDeliveryCountsTowardsTheLimit) {
    limit = 1;
    auto stream = StreamWaits(0);
    EXPECT_EQ(Deliver({1}), S_OK);
    EXPECT_EQ(stream.get(), DeliverySlot::Outcome::Delivered);
    // Between this sample and the next publish, a delivery already sees the limit reached.
    EXPECT_EQ(Deliver({2}), VFW_E_WRONG_STATE);
}

TEST_F(DeliverySlotTest, ResetForgetsTheStream) {
    auto stream = StreamWaits();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slot.Reset();
    EXPECT_EQ(stream.get(), DeliverySlot::Outcome::Stopped);
    EXPECT_EQ(Deliver({1}), VFW_E_WRONG_STATE);
}

}  // namespace
