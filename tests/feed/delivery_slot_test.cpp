// The hand-over monitor between a delivery and its stream, on its own: a stream thread of
// the test's making and a buffer that stands in for a sample. The tests meet the other
// thread by handshakes (it is asleep in the slot) and never by sleeping; a lost wake-up
// fails them: a delivery then runs into its bound (VFW_E_TIMEOUT), a stream into the guard.
#include "feed/delivery_slot.h"

#include "feed/dvfeed_deliver.h"
#include "tests/support/handshake.h"

#include <dshow.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kShortBound = 100;
// What a delivery gives a stream that is woken as it should be: far more than it takes.
constexpr DWORD kBound = 10000;
// How long the test waits for a stream that must have been woken.
constexpr auto kGuard = std::chrono::milliseconds(kBound);

// Spins until `condition` holds, at most for the guard.
bool Eventually(const std::function<bool()>& condition) { return dvtest::Eventually(condition, kGuard); }

class DeliverySlotTest : public ::testing::Test {
protected:
    void SetUp() override { slot.Open(kStream, 0); }
    // A stream left waiting by a failed test is let go, so the test ends.
    void TearDown() override { slot.Reset(); }

    // A stream publishing `buffer` with `count` samples delivered so far, on its own thread.
    std::future<DeliverySlot::Outcome> StreamWaits(LONG count = 0) {
        return std::async(std::launch::async, [this, count] {
            return slot.AwaitDelivery(kStream, buffer.data(), static_cast<LONG>(buffer.size()), count, &length);
        });
    }
    // The stream's outcome, once it has been woken; a stream still asleep after the guard
    // lost its wake-up.
    DeliverySlot::Outcome OutcomeOf(std::future<DeliverySlot::Outcome>& stream) {
        if (stream.wait_for(kGuard) != std::future_status::ready) {
            ADD_FAILURE() << "the stream was not woken";
            slot.Reset();
        }
        return stream.get();
    }
    HRESULT Deliver(const std::vector<BYTE>& data, DWORD bound = kBound,
                    DeliverySlot::Fit fit = DeliverySlot::Fit::UpToCapacity) {
        return slot.Accept(data.data(), data.size(), bound, fit);
    }
    bool StreamAsleep() { return Eventually([this] { return slot.StreamWaiting(); }); }
    bool HostAsleep() { return Eventually([this] { return slot.HostWaiting(); }); }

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
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Delivered);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(buffer, (std::vector<BYTE>{1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(DeliverySlotTest, AWholeBufferDeliveryShorterThanTheBufferIsRefusedAndLeavesItFree) {
    auto stream = StreamWaits();
    EXPECT_EQ(Deliver({1, 2, 3}, kBound, DeliverySlot::Fit::WholeBuffer), E_INVALIDARG);
    EXPECT_EQ(Deliver(std::vector<BYTE>(8, 4), kBound, DeliverySlot::Fit::WholeBuffer), S_OK);
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Delivered);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(buffer, std::vector<BYTE>(8, 4));
}

TEST_F(DeliverySlotTest, ADeliveryLongerThanTheBufferIsCut) {
    auto stream = StreamWaits();
    EXPECT_EQ(Deliver(std::vector<BYTE>(20, 7)), DVFEED_S_TRUNCATED);
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Delivered);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(buffer, std::vector<BYTE>(8, 7));
}

TEST_F(DeliverySlotTest, ADeliveryWaitsForTheStreamToPublish) {
    auto delivery = std::async(std::launch::async, [this] { return Deliver({9}); });
    ASSERT_TRUE(HostAsleep());
    auto stream = StreamWaits();
    EXPECT_EQ(delivery.get(), S_OK) << "woken by the publish, not by its bound";
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Delivered);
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
    ASSERT_TRUE(StreamAsleep());
    slot.Close(kStream);
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Stopped);
    EXPECT_EQ(Deliver({1}), VFW_E_WRONG_STATE);
}

TEST_F(DeliverySlotTest, ClosingWakesAWaitingDelivery) {
    auto delivery = std::async(std::launch::async, [this] { return Deliver({1}); });
    ASSERT_TRUE(HostAsleep());
    slot.Close(kStream);
    EXPECT_EQ(delivery.get(), VFW_E_WRONG_STATE);
}

TEST_F(DeliverySlotTest, AStreamThatEndedWakesAWaitingDeliveryAndRefusesTheRest) {
    auto delivery = std::async(std::launch::async, [this] { return Deliver({1}); });
    ASSERT_TRUE(HostAsleep());
    slot.Finish(kStream, E_FAIL);
    EXPECT_EQ(delivery.get(), VFW_E_WRONG_STATE);
    EXPECT_EQ(Deliver({2}), VFW_E_WRONG_STATE);
    EXPECT_EQ(slot.AwaitEnd(kBound), E_FAIL);
}

TEST_F(DeliverySlotTest, TheEndIsAwaitedUntilTheStreamFinishes) {
    auto ended = std::async(std::launch::async, [this] { return slot.AwaitEnd(kBound); });
    ASSERT_TRUE(HostAsleep());
    slot.Finish(kStream, S_OK);
    EXPECT_EQ(ended.get(), S_OK) << "woken by the finish, not by its bound";
}

TEST_F(DeliverySlotTest, WhatTheEndingWaitAnswers) {
    struct Case {
        const char* name;
        std::function<void(DeliverySlot&, const void*)> before;
        HRESULT result;
    };
    const Case cases[] = {
        {"never streamed", [](DeliverySlot& s, const void*) { s.Reset(); }, S_OK},
        {"everything went downstream", [](DeliverySlot& s, const void* o) { s.Finish(o, S_OK); }, S_OK},
        {"a sample was refused", [](DeliverySlot& s, const void* o) { s.Finish(o, E_FAIL); }, E_FAIL},
        {"stopped first", [](DeliverySlot& s, const void* o) { s.Close(o); }, VFW_E_WRONG_STATE},
        {"stopped after the end",
         [](DeliverySlot& s, const void* o) {
             s.Finish(o, S_OK);
             s.Close(o);
         },
         S_OK},
        {"still streaming", [](DeliverySlot&, const void*) {}, VFW_E_TIMEOUT},
    };
    for (const Case& c : cases) {
        slot.Open(kStream, 0);
        c.before(slot, kStream);
        EXPECT_EQ(slot.AwaitEnd(kShortBound), c.result) << c.name;
    }
}

TEST_F(DeliverySlotTest, ADeliveryThatLandedStillGoesOutWhenTheSlotCloses) {
    auto stream = StreamWaits();
    EXPECT_EQ(Deliver({5}), S_OK);
    slot.Close(kStream);
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Delivered);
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
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Delivered);
}

TEST_F(DeliverySlotTest, OnlyTheOwningStreamCloses) {
    int other = 0;
    slot.Close(&other);
    auto stream = StreamWaits();
    EXPECT_EQ(Deliver({4}), S_OK);
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Delivered);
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
            EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Delivered);
        }
    }
}

TEST_F(DeliverySlotTest, ALimitStoredWhileWaitingWakesTheStream) {
    auto stream = StreamWaits(2);
    ASSERT_TRUE(StreamAsleep());
    limit = 2;
    slot.Wake();
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::LimitReached);
}

TEST_F(DeliverySlotTest, ATakenDeliveryCountsTowardsTheLimit) {
    limit = 1;
    auto stream = StreamWaits(0);
    EXPECT_EQ(Deliver({1}), S_OK);
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Delivered);
    // Between this sample and the next publish, a delivery already sees the limit reached.
    EXPECT_EQ(Deliver({2}), VFW_E_WRONG_STATE);
}

TEST_F(DeliverySlotTest, ResetForgetsTheStream) {
    auto stream = StreamWaits();
    ASSERT_TRUE(StreamAsleep());
    slot.Reset();
    EXPECT_EQ(OutcomeOf(stream), DeliverySlot::Outcome::Stopped);
    EXPECT_EQ(Deliver({1}), VFW_E_WRONG_STATE);
}

}  // namespace
