// How many threads the DV encoder core uses, derived from std::thread::hardware_concurrency()
// so a 2-core CI runner and a 16-core workstation both get a sensible split. The split comes
// from measurement (bench/dv_encoder_bench): whole frames in parallel scale best, one
// encoder per hardware thread with a single slice thread each; slice threads only pay when
// there are fewer workers than hardware threads. From five hardware threads on, two are left
// to the threads that feed the encoder (bench/export_vs_ffmpeg).
#pragma once

namespace dvmedia {

struct DvThreadPlan {
    int workers;       // frames encoded at once by DvEncodePipeline, one DvFrameEncoder each
    int sliceThreads;  // libavcodec slice threads inside each DvFrameEncoder
    int depth;         // frames in flight in the pipeline before Submit blocks

    // Bounds a pipeline accepts. Each frame in flight holds up to 1.5 MB, and the process is
    // 32-bit, so the bounds keep it well inside its address space.
    static constexpr int kMaxWorkers = 64;
    static constexpr int kMaxSliceThreads = 64;
    static constexpr int kMaxDepth = 64;

    // The plan for a machine with `hardwareThreads` (0: unknown, as hardware_concurrency may say).
    static DvThreadPlan ForHardwareThreads(unsigned hardwareThreads);
    static DvThreadPlan ForThisMachine();

    // The plan when the caller fixes the number of workers: the hardware threads they leave
    // over become slice threads, and a few frames more than workers are in flight so a
    // worker finds its next frame queued while an earlier one waits for its turn in the sink.
    static DvThreadPlan ForWorkers(int workers, unsigned hardwareThreads);
};

}  // namespace dvmedia
