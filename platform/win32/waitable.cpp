#include "platform/win32/waitable.h"

#include <chrono>
#include <condition_variable>

namespace dvwin32 {

std::mutex& WaitLock() {
    static std::mutex* lock = new std::mutex;  // threads may still wait while statics die
    return *lock;
}

// One thread's wait, listed with each of its objects until a signal satisfies it or it gives
// up. Shared, so that a signaller can wake it after letting go of the lock even if the wait
// has returned by then.
struct WaitBlock {
    WaitBlock(Waitable* const* objects, size_t count, bool waitAll)
        : objects(objects), count(count), waitAll(waitAll) {}

    // The index of the objects a wait takes now, taking them, or -1. With WaitLock held.
    static int TakeLocked(Waitable* const* objects, size_t count, bool waitAll) {
        if (waitAll) {
            for (size_t i = 0; i < count; ++i) {
                if (!objects[i]->IsSignalledLocked()) return -1;
            }
            for (size_t i = 0; i < count; ++i) objects[i]->ConsumeLocked();
            return 0;
        }
        for (size_t i = 0; i < count; ++i) {
            if (objects[i]->IsSignalledLocked()) {
                objects[i]->ConsumeLocked();
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int TakeLocked() const { return TakeLocked(objects, count, waitAll); }

    void ListLocked(const std::shared_ptr<WaitBlock>& self) {
        for (size_t i = 0; i < count; ++i) objects[i]->m_waits.push_back(self);
    }

    // Off every object's list (a wait on any may name an object more than once).
    void UnlistLocked() {
        for (size_t i = 0; i < count; ++i) {
            auto& waits = objects[i]->m_waits;
            for (size_t at = 0; at < waits.size();) {
                if (waits[at].get() == this) {
                    waits.erase(waits.begin() + static_cast<std::ptrdiff_t>(at));
                } else {
                    ++at;
                }
            }
        }
    }

    Waitable* const* const objects;  // the waiting caller's; valid while the wait is listed
    const size_t count;
    const bool waitAll;
    int taken = -1;  // set once, by the signaller that satisfied the wait
    std::condition_variable wake;
};

void Waitable::Signal(bool signalled) {
    // Most signals release one wait or none; the rest, if any, are woken under the lock.
    constexpr size_t kWokenAfterUnlock = 4;
    std::shared_ptr<WaitBlock> woken[kWokenAfterUnlock];
    size_t wokenCount = 0;
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        m_signalled = signalled;
        for (size_t at = 0; m_signalled && at < m_waits.size();) {
            std::shared_ptr<WaitBlock> wait = m_waits[at];
            const int taken = wait->TakeLocked();
            if (taken < 0) {
                ++at;
                continue;
            }
            wait->taken = taken;
            wait->UnlistLocked();  // also takes it off m_waits at `at`
            if (wokenCount < kWokenAfterUnlock) {
                woken[wokenCount++] = std::move(wait);
            } else {
                wait->wake.notify_one();
            }
        }
    }
    for (size_t i = 0; i < wokenCount; ++i) woken[i]->wake.notify_one();
}

DWORD WaitForObjects(Waitable* const* objects, size_t count, bool waitAll, DWORD milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> guard(WaitLock());
    const int taken = WaitBlock::TakeLocked(objects, count, waitAll);
    if (taken >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(taken);
    if (milliseconds == 0) return WAIT_TIMEOUT;

    // From here only a signal that satisfies this wait ends it, handing over the objects.
    auto wait = std::make_shared<WaitBlock>(objects, count, waitAll);
    wait->ListLocked(wait);
    while (wait->taken < 0) {
        if (milliseconds == INFINITE) {
            wait->wake.wait(guard);
        } else if (wait->wake.wait_until(guard, deadline) == std::cv_status::timeout && wait->taken < 0) {
            wait->UnlistLocked();
            return WAIT_TIMEOUT;
        }
    }
    return WAIT_OBJECT_0 + static_cast<DWORD>(wait->taken);
}

}  // namespace dvwin32
