// CAMThread's request protocol and CAMEvent.
#include <streams.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Answers each request with the request plus one; 0 ends the thread.
class EchoThread : public CAMThread {
protected:
    DWORD ThreadProc() override {
        for (;;) {
            DWORD request = GetRequest();
            Reply(request + 1);
            if (request == 0) return 0;
        }
    }
};

// Polls for a request, checks that it stays visible until answered, then answers it.
class PollingThread : public CAMThread {
public:
    std::atomic<bool> stillPending{false};

protected:
    DWORD ThreadProc() override {
        DWORD first = 0, second = 0;
        while (!CheckRequest(&first)) std::this_thread::yield();  // CheckRequest never blocks
        stillPending = CheckRequest(&second) && second == first && GetRequestParam() == first;
        Reply(first * 10);
        return 0;
    }
};

TEST(AMThread, CallWorkerReturnsTheWorkersReply) {
    EchoThread thread;
    ASSERT_TRUE(thread.Create());
    EXPECT_TRUE(thread.ThreadExists());
    EXPECT_FALSE(thread.Create()) << "one thread at a time";
    EXPECT_EQ(thread.CallWorker(41), 42u);
    EXPECT_EQ(thread.CallWorker(6), 7u);
    EXPECT_EQ(thread.CallWorker(0), 1u);
    thread.Close();
    EXPECT_FALSE(thread.ThreadExists());
}

TEST(AMThread, APolledRequestStaysPendingUntilAnswered) {
    PollingThread thread;
    ASSERT_TRUE(thread.Create());
    EXPECT_EQ(thread.CallWorker(3), 30u);
    thread.Close();
    EXPECT_TRUE(thread.stillPending);
}

TEST(AMThread, CallingAWorkerThatDoesNotExistFails) {
    EchoThread thread;
    EXPECT_EQ(static_cast<HRESULT>(thread.CallWorker(5)), E_FAIL);
}

TEST(AMEvent, AutoResetIsConsumedByAWaitManualResetIsNot) {
    CAMEvent automatic;
    automatic.Set();
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Check());

    CAMEvent manual(TRUE);
    EXPECT_FALSE(manual.Check());
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Check());
    manual.Reset();
    EXPECT_FALSE(manual.Wait(10));
}

}  // namespace
