#include "tests/support/handshake.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace dvtest {
namespace {

// Reads /proc/self/task/TID/`what` into `text` without allocating: the thread under test may be
// waiting for the allocator's lock, and the observer must not be the one holding it. False once
// the thread is gone.
template <size_t N>
bool ReadTaskFile(pid_t tid, const char* what, char (&text)[N]) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/%s", static_cast<int>(tid), what);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    return true;
}

// The state letter of the thread ('R', 'S', 'D', ...); 0 once the thread is gone.
char ThreadState(pid_t tid) {
    char stat[512];
    if (!ReadTaskFile(tid, "stat", stat)) return 0;
    // The command name in parentheses may hold spaces; the state follows its closing one.
    const char* nameEnd = std::strrchr(stat, ')');
    return nameEnd && nameEnd[1] == ' ' ? nameEnd[2] : 0;
}

// Asleep waiting for something (a lock, a condition, an event), not merely for time to pass:
// a thread that sleeps between polls is not blocked. Where the kernel has it asleep is its wait
// channel ("__futex_wait", "hrtimer_nanosleep"), when it says.
bool BlockedInAWait(pid_t tid) {
    if (ThreadState(tid) != 'S') return false;
    char where[512];
    return !ReadTaskFile(tid, "wchan", where) || std::strstr(where, "nanosleep") == nullptr;
}

}  // namespace

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

pid_t KernelThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool ThreadBlocks(pid_t tid, std::chrono::milliseconds bound) {
    return Eventually([tid] { return BlockedInAWait(tid); }, bound);
}

long ThreadSleeps(pid_t tid) {
    char status[4096];
    if (!ReadTaskFile(tid, "status", status)) return -1;
    const char* at = std::strstr(status, "\nvoluntary_ctxt_switches:");
    return at ? std::strtol(at + std::strlen("\nvoluntary_ctxt_switches:"), nullptr, 10) : -1;
}

bool ThreadEnds(pid_t tid, std::chrono::milliseconds bound) {
    return Eventually([tid] { return ThreadState(tid) == 0; }, bound);
}

}  // namespace dvtest
