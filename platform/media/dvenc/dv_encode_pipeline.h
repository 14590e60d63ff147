// DvEncodePipeline: encodes RGB pictures to NTSC DV on worker threads while the caller goes
// on, and hands the DV frames to a sink in the order they were submitted.
//
// Threads and ownership:
// - Submit, Drain, Abort and Reset may be called from any thread. Submit copies the picture
//   into a frame slot of the pipeline before it returns, so the caller may refill its buffer
//   at once; SubmitHeld instead reads the caller's picture in place and hands it back
//   through the caller's release function once read for encoding (or dropped).
// - The sink runs on a worker thread, one call at a time, in submission order. The DV bytes
//   it receives belong to the pipeline and are valid only during the call.
// - The sink answers 0, or a negative code of the core's family (kDvDownstreamFailed when
//   downstream refused): later frames are dropped and Submit and Drain return that code
//   (a positive result as kDvDownstreamFailed) until Reset.
// - The sink may call Abort, but not Submit or Drain (they could wait for the sink itself).
//
//   auto sink = [&](uint64_t tag, const uint8_t* dv, size_t size) { return Deliver(tag, dv, size); };
//   std::unique_ptr<dvmedia::DvEncodePipeline> pipeline;
//   dvmedia::DvEncodePipeline::Create(&pipeline, sink, 0, 0);
//   for (...) if (pipeline->Submit(picture, frameNumber) < 0) break;
//   int result = pipeline->Drain();
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/dvenc/dv_frame_encoder.h"
#include "platform/media/dvenc/dv_thread_plan.h"
#include "platform/media/dvenc/rgb_picture.h"

namespace dvmedia {

class DvEncodePipeline {
public:
    // Returns 0 to deliver the frame; anything else reports a downstream failure.
    using Output = std::function<int(uint64_t tag, const uint8_t* dv, size_t size)>;

    // Starts `workers` threads, each with its own DvFrameEncoder, and allows `depth` frames
    // in flight (submitted, not yet through the sink). A count <= 0 takes DvThreadPlan's
    // choice for this machine. Returns 0, or a negative code with the reason in *error.
    static int Create(std::unique_ptr<DvEncodePipeline>* out, Output sink, int workers,
                      int depth, std::string* error = nullptr);
    // The same with every count given, slice threads per encoder included (benchmarks).
    static int Create(std::unique_ptr<DvEncodePipeline>* out, Output sink,
                      const DvThreadPlan& plan, std::string* error = nullptr);

    // Copies `in` and queues it for encoding; blocks while `depth` frames are in flight.
    // Returns 0; kDvInvalidArgument for a picture the encoder refuses (nothing queued);
    // kDvAborted after Abort; or the downstream or encoder failure recorded earlier.
    int Submit(const RgbPicture& in, uint64_t tag);

    // Queues `in` without copying it: its pixels must stay valid until the pipeline calls
    // `release`, which it does exactly once, on a worker thread or the aborting one, as soon
    // as it no longer reads them (taken in for compressing, dropped by Abort or a failure),
    // which is before the frame reaches the sink. Returns as Submit;
    // when it refuses, `release` is not called and the picture is the caller's again.
    int SubmitHeld(const RgbPicture& in, uint64_t tag, std::function<void()> release);

    // Waits until every submitted frame has been through the sink. Returns 0, kDvAborted,
    // or the first failure recorded.
    int Drain();

    // Drops the frames not yet delivered, wakes every waiting Submit and Drain (they return
    // kDvAborted) and waits for a sink call in progress on another thread to return, so no
    // frame submitted before the call reaches the sink afterwards. Unblock whatever the sink
    // may be waiting on (a downstream allocator) first. Submit then refuses until Reset.
    void Abort();

    // Clears an abort or a recorded failure so frames are accepted again (a restarted stream).
    void Reset();

    // The reason for the first failure recorded, or the last refusal; "" when none.
    std::string LastError() const;

    DvEncodePipeline(const DvEncodePipeline&) = delete;
    DvEncodePipeline& operator=(const DvEncodePipeline&) = delete;
    ~DvEncodePipeline();  // aborts and joins the workers

private:
    struct Slot;

    DvEncodePipeline(Output sink, int depth);
    int StartWorkers(int workers, int sliceThreads, std::string* error);
    void WorkerLoop(DvFrameEncoder* encoder);
    void EncodeSlot(DvFrameEncoder* encoder, Slot* slot, std::unique_lock<std::mutex>& lock);
    void DeliverInOrder(std::unique_lock<std::mutex>& lock);
    Slot* NextDeliverable();
    int SubmitSlot(const RgbPicture& in, uint64_t tag, std::function<void()>* release);
    void DropUndelivered();
    void RecordFailure(int code, const std::string& why);
    int FailureOrAbort() const;
    void StopWorkers();

    const Output sink_;
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;  // workers: a slot was queued, or stop
    std::condition_variable slotFreed_;      // Submit: a slot came free, or abort / failure
    std::condition_variable progress_;       // Drain and Abort: a frame left the pipeline, a worker went idle

    std::vector<std::unique_ptr<Slot>> slots_;
    std::deque<Slot*> queue_;  // submitted slots waiting for a worker, oldest first
    uint64_t nextSequence_ = 0;  // given to the next submitted frame
    uint64_t nextOutput_ = 0;    // sequence of the frame the sink gets next
    uint64_t generation_ = 0;    // advanced by Abort; slots of an older generation are dropped
    int busyWorkers_ = 0;        // workers between taking a slot and finishing with it
    bool delivering_ = false;    // one worker at a time runs the sink
    bool aborted_ = false;
    bool stopping_ = false;
    int failure_ = 0;            // first encoder or downstream failure, sticky until Reset
    std::string lastError_;

    std::vector<std::unique_ptr<DvFrameEncoder>> encoders_;  // one per worker
    std::vector<std::thread> workers_;
};

}  // namespace dvmedia
