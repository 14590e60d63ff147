#include "dv_thread_plan.h"

#include <algorithm>
#include <thread>

namespace dvmedia {
namespace {

// Beyond this many frames at once the encoder is far past real time and only memory grows.
constexpr int kMaxAutomaticWorkers = 32;

int KnownThreads(unsigned hardwareThreads) { return static_cast<int>(std::max(1u, hardwareThreads)); }

}  // namespace

DvThreadPlan DvThreadPlan::ForHardwareThreads(unsigned hardwareThreads) {
    return ForWorkers(std::min(KnownThreads(hardwareThreads), kMaxAutomaticWorkers), hardwareThreads);
}

DvThreadPlan DvThreadPlan::ForThisMachine() {
    return ForHardwareThreads(std::thread::hardware_concurrency());
}

DvThreadPlan DvThreadPlan::ForWorkers(int workers, unsigned hardwareThreads) {
    DvThreadPlan plan;
    plan.workers = std::clamp(workers, 1, kMaxWorkers);
    plan.sliceThreads = std::clamp(KnownThreads(hardwareThreads) / plan.workers, 1, kMaxSliceThreads);
    plan.depth = std::min(2 * plan.workers, kMaxDepth);
    return plan;
}

}  // namespace dvmedia
