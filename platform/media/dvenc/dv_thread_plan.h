// How many threads the DV encoder core uses on this machine, derived from
// std::thread::hardware_concurrency() so a 2-core CI runner and a 16-core workstation both
// get a sensible split. The split itself comes from measurement (bench/dv_encoder_bench).
#pragma once

namespace dvmedia {

struct DvThreadPlan {
    int workers;       // frames encoded at once by DvEncodePipeline, one DvFrameEncoder each
    int sliceThreads;  // libavcodec slice threads inside each DvFrameEncoder
    int depth;         // frames in flight in the pipeline before Submit blocks

    // The plan for `hardwareThreads` (0 means unknown, as hardware_concurrency may report).
    static DvThreadPlan ForHardwareThreads(unsigned hardwareThreads);
    static DvThreadPlan ForThisMachine();

    // Slice threads per encoder when a pipeline runs `workers` encoders on this machine:
    // the hardware threads the workers leave over (slices only pay once frames cannot).
    static int SliceThreadsFor(int workers);
    // Frames in flight for `workers` encoders: two each, so a worker finds its next frame
    // queued while an earlier one waits for its turn in the sink.
    static int DepthFor(int workers);
};

}  // namespace dvmedia
