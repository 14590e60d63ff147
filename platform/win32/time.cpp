// Sleep and GetTickCount.
#include <windows.h>

#include "common/posix_io.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

EXTERN_C void WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();  // Sleep(0) gives up the rest of the time slice
        return;
    }
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    dvposix::RetryOnInterrupt([&] { return nanosleep(&remaining, &remaining); });
}

// Milliseconds since the system started, from the monotonic clock; like Windows it wraps to
// zero every 2^32 ms (49.7 days), so callers compare tick counts by unsigned difference.
EXTERN_C DWORD WINAPI GetTickCount(void) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}
