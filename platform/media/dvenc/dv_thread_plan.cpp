#include "dv_thread_plan.h"

#include <algorithm>
#include <thread>

namespace dvmedia {
namespace {

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

DvThreadPlan DvThreadPlan::ForHardwareThreads(unsigned hardwareThreads) {
    const int threads = static_cast<int>(std::max(1u, hardwareThreads));
    DvThreadPlan plan;
    plan.workers = threads;
    plan.sliceThreads = 1;
    plan.depth = DepthFor(plan.workers);
    return plan;
}

DvThreadPlan DvThreadPlan::ForThisMachine() { return ForHardwareThreads(HardwareThreads()); }

int DvThreadPlan::SliceThreadsFor(int workers) {
    const int threads = static_cast<int>(HardwareThreads());
    return std::max(1, threads / std::max(1, workers));
}

int DvThreadPlan::DepthFor(int workers) { return 2 * std::max(1, workers); }

}  // namespace dvmedia
