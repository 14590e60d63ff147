#include "platform/media/dvenc/dv_thread_plan.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace dvmedia {
namespace {

// Beyond this many frames at once the encoder is far past real time and only memory grows.
constexpr int kMaxAutomaticWorkers = 32;

// Processors left to the threads that feed the encoder (a source's streaming threads, a host
// rendering and converting pictures) once there are enough to spare: they each run a little
// of every frame, and workers on every processor preempt them, so the whole export waits for
// its feed. Measured with bench/export_vs_ffmpeg.sh on 15 processors: 13 workers take a
// quarter less time than 15, and less processor time too.
constexpr int kFeedThreads = 2;
constexpr unsigned kFewestToSpareFeed = 5;

int KnownThreads(unsigned hardwareThreads) { return static_cast<int>(std::max(1u, hardwareThreads)); }

// The processors this process may run on: fewer than the machine has under taskset or a
// container's CPU set, and more workers than that only take turns.
unsigned UsableThreads() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace

DvThreadPlan DvThreadPlan::ForHardwareThreads(unsigned hardwareThreads) {
    int workers = KnownThreads(hardwareThreads);
    if (hardwareThreads >= kFewestToSpareFeed) workers -= kFeedThreads;
    return ForWorkers(std::min(workers, kMaxAutomaticWorkers), hardwareThreads);
}

DvThreadPlan DvThreadPlan::ForThisMachine() {
    return ForHardwareThreads(UsableThreads());
}

DvThreadPlan DvThreadPlan::ForWorkers(int workers, unsigned hardwareThreads) {
    DvThreadPlan plan;
    plan.workers = std::clamp(workers, 1, kMaxWorkers);
    plan.sliceThreads = std::clamp(KnownThreads(hardwareThreads) / plan.workers, 1, kMaxSliceThreads);
    // Every worker busy plus a few frames queued: enough that a worker finds its next frame
    // while an earlier one waits for its turn in the sink. Each frame in flight holds an
    // input picture, so more only grows memory (and lets pictures go cold before they are
    // read) without encoding faster.
    plan.depth = std::min(plan.workers + plan.workers / 4 + 2, kMaxDepth);
    return plan;
}

}  // namespace dvmedia
