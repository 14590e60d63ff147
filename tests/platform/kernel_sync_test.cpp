// Events, waits, threads, critical sections, interlocked operations and the last error.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/handshake.h"

namespace {

// Closes the handle at the end of the scope.
struct Handle {
    // Takes ownership: the handle must not be closed elsewhere while this object lives.
    explicit Handle(HANDLE h) : value(h) {}
    ~Handle() {
        // CreateEventA and CreateThread answer null on failure, and then there is nothing to
        // close.
        if (value) CloseHandle(value);
    }
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE value;
};

// The second argument of CreateEventA chooses manual reset and the third the starting state, here
// FALSE for both. A wait of 0 ms polls: it takes a signal that is there and otherwise times out at
// once.
TEST(EventTest, AutoResetEventReleasesOneWaitAndClearsItself) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    ASSERT_NE(event.value, nullptr);
    EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event.value));
    EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_TIMEOUT);
}

// The event starts signalled, and two successful waits in a row show that a wait does not use the
// signal up.
TEST(EventTest, ManualResetEventStaysSignalledUntilReset) {
    Handle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event.value));
    EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_TIMEOUT);
}

// A wait with a real duration, unlike the 0 ms polls elsewhere, so the thread has to wait and come
// back by itself.
TEST(EventTest, WaitTimesOutOnAnUnsignalledEvent) {
    Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(event.value, 30), WAIT_TIMEOUT);
}

TEST(EventTest, SetEventFromAnotherThreadWakesAnInfiniteWait) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    // The promise and the id are shared with the thread by value because it may be detached and
    // outlive this function. Locals captured by reference would then be gone.
    auto result = std::make_shared<std::promise<DWORD>>();
    std::future<DWORD> answered = result->get_future();
    auto waiterId = std::make_shared<std::atomic<pid_t>>(0);
    std::thread waiter([result, waiterId, handle = event.value] {
        *waiterId = dvtest::KernelThreadId();
        result->set_value(WaitForSingleObject(handle, INFINITE));
    });
    // The id stays 0 until the thread has started and stored its own.
    ASSERT_TRUE(dvtest::Eventually([&] { return waiterId->load() != 0; }));
    // Without this the event might be set before the wait begins, and the test would pass without
    // waking anything.
    ASSERT_TRUE(dvtest::ThreadBlocks(*waiterId)) << "the waiter never went to sleep";
    ASSERT_TRUE(SetEvent(event.value));
    // A bounded wait on the future; joining straight away would hang the test if the wake-up never
    // came.
    if (answered.wait_for(dvtest::kHandshakeBound) != std::future_status::ready) {
        waiter.detach();  // it sleeps for good; what it holds is shared
        FAIL() << "SetEvent did not wake the sleeping wait";
    }
    waiter.join();
    EXPECT_EQ(answered.get(), WAIT_OBJECT_0);
}

TEST(EventTest, AutoResetEventWakesExactlyOneOfTwoWaiters) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    constexpr DWORD kLongerThanTheTest = 60000;
    // The event is declared before the waiters and so destroyed after them, which means the
    // threads are joined while its handle is still open.
    struct Waiter {
        ~Waiter() {
            // Destroying a joinable std::thread ends the program, so an early return from a failed
            // ASSERT has to join here. That can take up to the 60 seconds of the wait.
            if (thread.joinable()) thread.join();  // a failed test's waiter times out
        }
        std::atomic<pid_t> id{0};
        std::atomic<bool> woken{false};
        std::thread thread;
    } waiters[2];
    for (Waiter& w : waiters) {
        w.thread = std::thread([&event, &w] {
            w.id = dvtest::KernelThreadId();
            w.woken = WaitForSingleObject(event.value, kLongerThanTheTest) == WAIT_OBJECT_0;
        });
    }
    // Both must be asleep before the event is set; a thread arriving late could find no
    // competitor, and the test would prove nothing.
    for (Waiter& w : waiters) {
        ASSERT_TRUE(dvtest::Eventually([&] { return w.id.load() != 0; }));
        ASSERT_TRUE(dvtest::ThreadBlocks(w.id)) << "a waiter never went to sleep";
    }
    ASSERT_TRUE(SetEvent(event.value));
    ASSERT_TRUE(dvtest::Eventually([&] { return waiters[0].woken || waiters[1].woken; }))
        << "SetEvent woke neither waiter";
    // Either thread may win, as the test assumes no order between waiters.
    Waiter& first = waiters[0].woken ? waiters[0] : waiters[1];
    Waiter& other = &first == &waiters[0] ? waiters[1] : waiters[0];
    first.thread.join();
    // The first has left the wait; the other either sleeps again or has wrongly been let go.
    EXPECT_TRUE(dvtest::Eventually([&] { return other.woken || dvtest::ThreadBlocks(other.id, {}); }));
    EXPECT_FALSE(other.woken) << "one SetEvent of an auto-reset event let both waiters go";
    // The first signal was used up by the winner, so the loser needs one of its own.
    SetEvent(event.value);  // lets the other one go
    other.thread.join();
    EXPECT_TRUE(other.woken);
}

// A thread blocked in one wait on `handles` for as long as the test runs, and what it got.
class BlockedWait {
public:
    // The thread gets its own copy of the handle list, so the caller's temporary may go. Its
    // events must stay open until the wait returns, so callers declare them before this object.
    BlockedWait(std::vector<HANDLE> handles, bool waitAll)
        : thread_([this, handles, waitAll] {
              id_ = dvtest::KernelThreadId();
              result_ = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(),
                                               waitAll ? TRUE : FALSE, kLongerThanTheTest);
          }) {}
    ~BlockedWait() {
        if (thread_.joinable()) thread_.join();  // a failed test's wait times out
    }

    // Once the thread sleeps in its wait.
    bool Asleep() {
        // The id is checked first, as there is no thread to look at while it is 0.
        return dvtest::Eventually([&] { return id_.load() != 0; }) && dvtest::ThreadBlocks(id_);
    }
    // Meant for comparing two readings taken after Asleep: an unchanged number means the thread
    // was not woken in between, not even to go back to sleep.
    long Sleeps() const { return dvtest::ThreadSleeps(id_); }
    // Looks without blocking, so a test can check that the wait is still going on.
    bool Returned() const { return result_.load() != kNoResult; }
    // Joins first, so it blocks until the wait ends, at worst after the full timeout. Calling it
    // again just returns the stored answer.
    DWORD Result() {
        if (thread_.joinable()) thread_.join();
        return result_;
    }

private:
    static constexpr DWORD kLongerThanTheTest = 60000;
    // Stands for "no answer yet" and differs from every result the tests expect, including
    // WAIT_TIMEOUT and WAIT_FAILED.
    static constexpr DWORD kNoResult = 0xDEADBEEF;
    std::atomic<pid_t> id_{0};
    std::atomic<DWORD> result_{kNoResult};
    // Declared last because members are initialised in this order: the thread starts at once and
    // writes id_ and result_, which must exist by then.
    std::thread thread_;
};

// A thread that woke, checked its object and slept again would still pass a test of the result
// alone. Comparing sleep counts catches that as well.
TEST(EventTest, ASignalWakesNoThreadWaitingOnAnotherObject) {
    Handle awaited(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle other(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle otherManual(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    BlockedWait wait({awaited.value}, false);
    ASSERT_TRUE(wait.Asleep());
    const long sleeps = wait.Sleeps();
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(SetEvent(other.value));
        // Takes the signal again, so every round sets an event that is not signalled.
        EXPECT_EQ(WaitForSingleObject(other.value, 0), WAIT_OBJECT_0);
        ASSERT_TRUE(SetEvent(otherManual.value));
        ASSERT_TRUE(ResetEvent(otherManual.value));
    }
    EXPECT_EQ(wait.Sleeps(), sleeps) << "signals of other events woke the waiting thread";
    EXPECT_FALSE(wait.Returned());
    ASSERT_TRUE(SetEvent(awaited.value));
    // Shows the wait was still alive and listening to its own event after all 50 rounds.
    EXPECT_EQ(wait.Result(), WAIT_OBJECT_0);
}

// The set must hand the signal to the sleeping thread directly. If it merely marked the event, the
// poll that follows could run before the sleeper and steal the signal.
TEST(EventTest, AnAutoResetEventSetWhileAThreadWaitsGoesToThatThreadAtOnce) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    BlockedWait wait({event.value}, false);
    ASSERT_TRUE(wait.Asleep());
    ASSERT_TRUE(SetEvent(event.value));
    // The waiting thread was released by the set itself: nothing is left for anyone else,
    // however soon the sleeper runs.
    const DWORD leftOver = WaitForSingleObject(event.value, 0);
    EXPECT_EQ(leftOver, WAIT_TIMEOUT) << "the set left the event signalled with a thread waiting";
    if (leftOver == WAIT_OBJECT_0) SetEvent(event.value);  // what was taken here was the waiter's
    EXPECT_EQ(wait.Result(), WAIT_OBJECT_0);
}

// The second and third events are set, so the first call answers index 1 and clears only that one.
// The next call finds the third and answers index 2, and after that nothing is left.
TEST(WaitMultipleTest, WaitAnyAnswersTheLowestSignalledIndexAndTakesOnlyThatSignal) {
    Handle first(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle second(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle third(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE all[] = {first.value, second.value, third.value};
    SetEvent(second.value);
    SetEvent(third.value);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);
}

// After the completed wait the auto-reset event is used up, while the manual one remains
// signalled.
TEST(WaitMultipleTest, WaitAllWaitsForEveryObjectAndConsumesNothingUntilThen) {
    Handle autoReset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle manual(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE both[] = {autoReset.value, manual.value};
    SetEvent(autoReset.value);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    // The partial wait must not have taken the auto-reset signal.
    SetEvent(manual.value);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    // Only now is the auto-reset signal gone; the timed-out wait above had left it in place.
    EXPECT_EQ(WaitForSingleObject(autoReset.value, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual.value, 0), WAIT_OBJECT_0);
}

// Each event is signalled at some point while the wait sleeps, but not both together at first. The
// wait must not remember the earlier signal once another thread has taken it.
TEST(WaitMultipleTest, ABlockedWaitForAllTakesItsObjectsOnlyTogether) {
    Handle autoReset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle manual(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    BlockedWait wait({autoReset.value, manual.value}, true);
    ASSERT_TRUE(wait.Asleep());
    const long sleeps = wait.Sleeps();
    // One object signalled is not the wait's: another thread takes it meanwhile.
    ASSERT_TRUE(SetEvent(autoReset.value));
    // Succeeds because a wait for all claims nothing until its whole set is ready.
    EXPECT_EQ(WaitForSingleObject(autoReset.value, 0), WAIT_OBJECT_0);
    // The manual event stays signalled from here on, so the wait now lacks only the auto-reset
    // one.
    ASSERT_TRUE(SetEvent(manual.value));
    EXPECT_EQ(wait.Sleeps(), sleeps) << "a wait for all was woken with one object signalled";
    EXPECT_FALSE(wait.Returned());
    // Both signalled at once: the wait takes both, and only the auto-reset one is used up.
    ASSERT_TRUE(SetEvent(autoReset.value));
    EXPECT_EQ(wait.Result(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset.value, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual.value, 0), WAIT_OBJECT_0);
}

TEST(WaitMultipleTest, RefusesBadArguments) {
    // Already signalled, so accepted arguments would succeed at once and a failure can only come
    // from the arguments.
    Handle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    // The same handle twice is refused here in a wait for all.
    HANDLE twice[] = {event.value, event.value};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    // One more than the limit; every entry is a valid handle, so only the number is wrong.
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, event.value);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(tooMany.size()), tooMany.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Lives on the test's stack and is used by the thread, so it must last until the thread has ended.
struct ThreadContext {
    HANDLE go;
    DWORD seenId;
};

// Stores its id before it waits, and returns a value that cannot be confused with STILL_ACTIVE, so
// the exit code shows whether the thread has finished.
DWORD WINAPI WaitForGoThenAnswer(LPVOID param) {
    auto* context = static_cast<ThreadContext*>(param);
    context->seenId = GetCurrentThreadId();
    WaitForSingleObject(context->go, INFINITE);
    return 1234;
}

TEST(ThreadTest, HandleSignalsWhenTheThreadEndsAndKeepsItsExitCode) {
    Handle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ThreadContext context{go.value, 0};
    DWORD id = 0;
    Handle thread(CreateThread(nullptr, 0, &WaitForGoThenAnswer, &context, 0, &id));
    ASSERT_NE(thread.value, nullptr);
    DWORD code = 0;
    // The thread cannot have ended, as it waits for `go`, so the code must be STILL_ACTIVE whether
    // or not it has begun to run.
    ASSERT_TRUE(GetExitCodeThread(thread.value, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(thread.value, 20), WAIT_TIMEOUT);

    SetEvent(go.value);
    ASSERT_EQ(WaitForSingleObject(thread.value, 5000), WAIT_OBJECT_0);
    // A thread handle is manual-reset: it stays signalled.
    EXPECT_EQ(WaitForSingleObject(thread.value, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread.value, &code));
    EXPECT_EQ(code, 1234u);
    // Read only after the wait on the thread succeeded, so the write to seenId is complete.
    EXPECT_EQ(context.seenId, id);
    EXPECT_NE(id, GetCurrentThreadId());
}

TEST(ThreadTest, ThreadAndEventMixInOneWait) {
    // Signalled from the start, so the thread passes its wait and ends without help. Its handle is
    // at index 1, behind an event that is never set, hence WAIT_OBJECT_0 + 1.
    Handle go(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    Handle never(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ThreadContext context{go.value, 0};
    Handle thread(CreateThread(nullptr, 64 * 1024, &WaitForGoThenAnswer, &context, 0, nullptr));
    HANDLE both[] = {never.value, thread.value};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1);
}

DWORD WINAPI CountCall(LPVOID param) {
    ++*static_cast<std::atomic<int>*>(param);
    return 0;
}

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterResume) {
    std::atomic<int> calls{0};
    Handle thread(CreateThread(nullptr, 0, &CountCall, &calls, CREATE_SUSPENDED, nullptr));
    ASSERT_NE(thread.value, nullptr);
    // Gives a thread that wrongly started 30 ms to show itself before the count is checked.
    EXPECT_EQ(WaitForSingleObject(thread.value, 30), WAIT_TIMEOUT);
    EXPECT_EQ(calls.load(), 0);
    // ResumeThread answers the suspend count from before the call: 1 means that this call lets the
    // thread run.
    EXPECT_EQ(ResumeThread(thread.value), 1u);
    EXPECT_EQ(WaitForSingleObject(thread.value, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(calls.load(), 1);
}

struct EndingThreadContext {
    HANDLE go;
    // 0 until the thread has started; afterwards it identifies the thread without needing its
    // handle.
    std::atomic<pid_t> kernelId{0};
};

DWORD WINAPI ReportKernelIdThenWaitForGo(LPVOID param) {
    auto* context = static_cast<EndingThreadContext*>(param);
    context->kernelId = dvtest::KernelThreadId();
    WaitForSingleObject(context->go, INFINITE);
    return 0;
}

// The handle is only a reference to the thread: closing it must neither stop the thread nor upset
// its ending.
TEST(ThreadTest, ClosingTheHandleOfARunningThreadIsSafe) {
    Handle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    EndingThreadContext context;
    context.go = go.value;
    HANDLE thread = CreateThread(nullptr, 0, &ReportKernelIdThenWaitForGo, &context, 0, nullptr);
    // Ensures the thread is really running when its handle is closed.
    ASSERT_TRUE(dvtest::Eventually([&] { return context.kernelId.load() != 0; }));
    ASSERT_TRUE(CloseHandle(thread));
    SetEvent(go.value);
    // The thread finishes on its own; nothing may touch the closed handle.
    ASSERT_TRUE(dvtest::ThreadEnds(context.kernelId)) << "the thread never ended";
    DWORD code;
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(HandleTest, ClosingAnInvalidHandleFailsCleanly) {
    int notAnObject = 0;
    // 0x1234 is not an address that could be read, and the last entry is readable but holds no
    // kernel object. A check that followed the pointer would crash on the one or be misled by the
    // other.
    const HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x1234),
                          static_cast<HANDLE>(&notAnObject)};
    for (HANDLE handle : bad) {
        // Clears the error of the previous turn, so each handle must produce its own.
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
        EXPECT_FALSE(SetEvent(handle));
    }
}

// The event was signalled when it was closed, so a wait that still reached it would succeed
// instead of failing.
TEST(HandleTest, AHandleClosesOnceAndIsDeadAfterwards) {
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

TEST(CriticalSectionTest, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // Raises the owner's entry count to 2, so two leaves are needed before another thread can get
    // in.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner may enter again
    // Starts as true so that the false expected below can only have been written by the other
    // thread.
    bool otherGotIn = true;
    // Has to be another thread, since the owner is always let in. Joining it makes its result
    // readable here.
    std::thread other([&] {
        otherGotIn = TryEnterCriticalSection(&cs) != FALSE;
        if (otherGotIn) LeaveCriticalSection(&cs);
    });
    other.join();
    EXPECT_FALSE(otherGotIn);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    // The same attempt again, now after both leaves; the thread that gets in also leaves, as only
    // the owner may.
    std::thread after([&] {
        otherGotIn = TryEnterCriticalSection(&cs) != FALSE;
        if (otherGotIn) LeaveCriticalSection(&cs);
    });
    after.join();
    EXPECT_TRUE(otherGotIn);
    DeleteCriticalSection(&cs);
}

// Each turn adds 2 and takes away 1, so four threads of 10,000 turns end at 40,000. An update lost
// between threads would change that total.
TEST(InterlockedTest, ConcurrentIncrementsAndDecrementsBalance) {
    volatile LONG counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                InterlockedIncrement(&counter);
                InterlockedIncrement(&counter);
                InterlockedDecrement(&counter);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 40000);
    // The increment answers the new value, while the exchange answers the old one, 40001, and
    // leaves 5 behind.
    EXPECT_EQ(InterlockedIncrement(&counter), 40001);
    EXPECT_EQ(InterlockedExchange(&counter, 5), 40001);
    EXPECT_EQ(counter, 5);
}

TEST(LastErrorTest, IsKeptPerThread) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    // Starts at 1 so that the 0 expected later must come from the new thread, whose last error
    // begins clear.
    DWORD seenOnOther = 1;
    std::thread other([&] {
        seenOnOther = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    });
    other.join();
    EXPECT_EQ(seenOnOther, 0u);
    // The other thread's ERROR_ACCESS_DENIED must not show up here.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The sleep is what is tested: the tick count follows the time that passed.
TEST(TickCountTest, AdvancesAcrossASleep) {
    DWORD before = GetTickCount();
    Sleep(25);
    DWORD elapsed = GetTickCount() - before;  // unsigned difference survives the wrap
    // Allows one millisecond less than the sleep. There is no upper limit, since a busy machine
    // may wake the thread much later.
    EXPECT_GE(elapsed, 24u);
}

}  // namespace
