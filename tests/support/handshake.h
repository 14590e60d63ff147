// Waiting for a thread under test to get where it must get, without sleeping: a test spins on
// an observation (a state the code reports, or what the kernel says about a thread) until it
// holds, and fails once a bound far beyond the real time has passed. A lost wake-up therefore
// fails the test instead of making it slower.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace dvtest {

// Far longer than any of these waits takes, even on a loaded machine or under a sanitizer.
inline constexpr std::chrono::milliseconds kHandshakeBound{30000};

// True as soon as `condition` holds; false when it still does not after `bound`.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = kHandshakeBound);

// The calling thread's kernel thread id, for the observations below.
pid_t KernelThreadId();

// True once thread `tid` of this process sleeps in a blocking wait (the kernel's state S, and
// not a timed sleep such as Sleep or nanosleep, which a polling loop makes).
bool ThreadBlocks(pid_t tid, std::chrono::milliseconds bound = kHandshakeBound);

// How often thread `tid` of this process has gone to sleep in a wait so far (the kernel's count
// of its voluntary context switches); a sleeping thread that is woken and sleeps again adds
// one. -1 once the thread is gone.
long ThreadSleeps(pid_t tid);

// True once thread `tid` of this process has ended: everything it ran, down to the thread
// library's own exit, is over.
bool ThreadEnds(pid_t tid, std::chrono::milliseconds bound = kHandshakeBound);

}  // namespace dvtest
