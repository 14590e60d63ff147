#include "platform/media/dvenc/dv_encode_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "common/dv_facts.h"
#include "platform/media/dvenc/dv_result.h"
#include "platform/media/dvenc/dv_thread_plan.h"

namespace dvmedia {
namespace {

// The pipeline whose worker runs on this thread, to refuse calls from inside the sink that
// would wait for the sink itself.
thread_local const DvEncodePipeline* t_workerOf = nullptr;

}  // namespace

// One frame in flight. Its owner follows its state: Filling belongs to the Submit call
// copying into it, Encoding to a worker's encoder, Delivering to the worker running the
// sink; Free, Queued and Encoded slots belong to whoever holds the mutex.
struct DvEncodePipeline::Slot {
    enum class State { Free, Filling, Queued, Encoding, Encoded, Delivering };

    State state = State::Free;
    uint64_t sequence = 0;
    uint64_t generation = 0;
    uint64_t tag = 0;
    RgbPicture picture{};      // describes `rgb`, or the caller's held picture
    std::vector<uint8_t> rgb;
    std::function<void()> release;   // gives a held picture back; empty for a copied one
    std::vector<uint8_t> dv = std::vector<uint8_t>(dv::kNtsc.bytesPerFrame);

    void ReleaseHeld() {
        if (release) std::exchange(release, nullptr)();
    }

    void CopyFrom(const RgbPicture& in) {
        // Room for the largest picture the first time, so later copies never allocate.
        if (rgb.capacity() == 0) rgb.reserve(static_cast<size_t>(dv::kHostFrameBytes));
        const size_t rowBytes = static_cast<size_t>(RowBytes(in));
        rgb.resize(rowBytes * in.height);
        if (static_cast<size_t>(in.stride) == rowBytes) {
            std::memcpy(rgb.data(), in.data, rgb.size());
        } else {
            for (int row = 0; row < in.height; ++row) {
                std::memcpy(rgb.data() + row * rowBytes, in.data + static_cast<size_t>(row) * in.stride,
                            rowBytes);
            }
        }
        picture = in;
        picture.data = rgb.data();
        picture.stride = static_cast<int>(rowBytes);
    }
};

DvEncodePipeline::DvEncodePipeline(Output sink, int depth) : sink_(std::move(sink)) {
    for (int i = 0; i < depth; ++i) slots_.push_back(std::make_unique<Slot>());
}

DvEncodePipeline::~DvEncodePipeline() { StopWorkers(); }

int DvEncodePipeline::Create(std::unique_ptr<DvEncodePipeline>* out, Output sink, int workers,
                             int depth, std::string* error) {
    const unsigned hardwareThreads = std::thread::hardware_concurrency();
    DvThreadPlan plan = workers > 0 ? DvThreadPlan::ForWorkers(workers, hardwareThreads)
                                    : DvThreadPlan::ForHardwareThreads(hardwareThreads);
    if (workers > DvThreadPlan::kMaxWorkers) plan.workers = workers;  // refused below, not trimmed
    if (depth > 0) plan.depth = depth;
    return Create(out, std::move(sink), plan, error);
}

int DvEncodePipeline::Create(std::unique_ptr<DvEncodePipeline>* out, Output sink,
                             const DvThreadPlan& plan, std::string* error) {
    auto refuse = [error](const char* why) {
        if (error) *error = why;
        return kDvInvalidArgument;
    };
    if (!out) return refuse("DvEncodePipeline::Create needs somewhere to put the pipeline");
    out->reset();
    if (!sink) return refuse("DvEncodePipeline::Create needs an output sink");
    if (plan.workers <= 0 || plan.sliceThreads <= 0 || plan.depth <= 0) {
        return refuse("DvEncodePipeline::Create needs at least one worker, slice thread and slot");
    }
    if (plan.workers > DvThreadPlan::kMaxWorkers || plan.sliceThreads > DvThreadPlan::kMaxSliceThreads ||
        plan.depth > DvThreadPlan::kMaxDepth) {
        return refuse("DvEncodePipeline::Create: at most 64 workers, 64 slice threads and 64 frames in flight");
    }
    std::unique_ptr<DvEncodePipeline> pipeline;
    try {
        pipeline.reset(new DvEncodePipeline(std::move(sink), plan.depth));
    } catch (const std::bad_alloc&) {
        if (error) *error = "no memory for " + std::to_string(plan.depth) + " frames in flight";
        return kDvNoMemory;
    }
    if (int ret = pipeline->StartWorkers(plan.workers, plan.sliceThreads, error); ret < 0) return ret;
    *out = std::move(pipeline);
    return kDvOk;
}

int DvEncodePipeline::StartWorkers(int workers, int sliceThreads, std::string* error) {
    for (int i = 0; i < workers; ++i) {
        std::unique_ptr<DvFrameEncoder> encoder;
        if (int ret = DvFrameEncoder::Create(&encoder, sliceThreads, error); ret < 0) return ret;
        encoders_.push_back(std::move(encoder));
    }
    try {
        for (auto& encoder : encoders_) {
            workers_.emplace_back(&DvEncodePipeline::WorkerLoop, this, encoder.get());
        }
    } catch (const std::system_error&) {
        if (error) *error = "cannot start the pipeline's worker threads";
        return kDvNoMemory;  // the destructor joins the workers that did start
    }
    return kDvOk;
}

void DvEncodePipeline::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        aborted_ = true;
        DropUndelivered();
    }
    workAvailable_.notify_all();
    slotFreed_.notify_all();
    progress_.notify_all();
    for (auto& worker : workers_) worker.join();
}

int DvEncodePipeline::Submit(const RgbPicture& in, uint64_t tag) { return SubmitSlot(in, tag, nullptr); }

int DvEncodePipeline::SubmitHeld(const RgbPicture& in, uint64_t tag, std::function<void()> release) {
    if (!release) return kDvInvalidArgument;
    return SubmitSlot(in, tag, &release);
}

int DvEncodePipeline::SubmitSlot(const RgbPicture& in, uint64_t tag, std::function<void()>* release) {
    std::string why;
    const int check = CheckDvSourcePicture(in, &why);
    std::unique_lock<std::mutex> lock(mutex_);
    if (check < 0) {
        if (failure_ == 0) lastError_ = why;
        return check;
    }
    if (t_workerOf == this) {
        if (failure_ == 0) lastError_ = "Submit called from the pipeline's own sink";
        return kDvInvalidArgument;
    }
    Slot* slot = nullptr;
    slotFreed_.wait(lock, [&] {
        if (FailureOrAbort() < 0) return true;
        auto free = std::find_if(slots_.begin(), slots_.end(),
                                 [](const auto& s) { return s->state == Slot::State::Free; });
        slot = free == slots_.end() ? nullptr : free->get();
        return slot != nullptr;
    });
    if (int ret = FailureOrAbort(); ret < 0) return ret;

    slot->state = Slot::State::Filling;
    slot->sequence = nextSequence_++;
    slot->generation = generation_;
    slot->tag = tag;
    if (release != nullptr) {
        slot->picture = in;
        slot->release = std::move(*release);
    } else {
        lock.unlock();
        slot->CopyFrom(in);  // outside the lock: workers go on encoding and delivering meanwhile
        lock.lock();
        if (slot->generation != generation_) {  // aborted or failed while copying
            slot->state = Slot::State::Free;
            slotFreed_.notify_one();
            return FailureOrAbort() < 0 ? FailureOrAbort() : kDvAborted;
        }
    }
    slot->state = Slot::State::Queued;
    queue_.push_back(slot);
    workAvailable_.notify_one();
    return kDvOk;
}

int DvEncodePipeline::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (t_workerOf == this) {
        if (failure_ == 0) lastError_ = "Drain called from the pipeline's own sink";
        return kDvInvalidArgument;
    }
    progress_.wait(lock, [&] { return FailureOrAbort() < 0 || nextOutput_ == nextSequence_; });
    return FailureOrAbort();
}

void DvEncodePipeline::Abort() {
    std::unique_lock<std::mutex> lock(mutex_);
    aborted_ = true;
    DropUndelivered();
    slotFreed_.notify_all();
    progress_.notify_all();
    // Called from the sink, the calling worker is itself busy: wait only for the others.
    const int self = t_workerOf == this ? 1 : 0;
    progress_.wait(lock, [&] { return busyWorkers_ <= self; });
}

void DvEncodePipeline::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    aborted_ = false;
    failure_ = 0;
    lastError_.clear();
}

std::string DvEncodePipeline::LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

void DvEncodePipeline::WorkerLoop(DvFrameEncoder* encoder) {
    t_workerOf = this;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Slot* slot = queue_.front();
        queue_.pop_front();
        EncodeSlot(encoder, slot, lock);
    }
}

void DvEncodePipeline::EncodeSlot(DvFrameEncoder* encoder, Slot* slot,
                                  std::unique_lock<std::mutex>& lock) {
    slot->state = Slot::State::Encoding;
    ++busyWorkers_;
    lock.unlock();
    // The picture goes back as soon as it is read, before it is compressed: upstream refills
    // it meanwhile, and the pictures in flight are only those not yet read.
    const int result = encoder->Encode(slot->picture, slot->dv.data(), slot->dv.size(),
                                       [slot] { slot->ReleaseHeld(); });
    const std::string why = result < 0 ? encoder->LastError() : "";
    lock.lock();

    const bool current = slot->generation == generation_;
    if (result < 0 || !current) {
        slot->state = Slot::State::Free;
        slotFreed_.notify_one();
        if (result < 0 && current) {
            RecordFailure(result, "encoding frame " + std::to_string(slot->tag) + " failed: " + why);
        }
    } else {
        slot->state = Slot::State::Encoded;
        DeliverInOrder(lock);
    }
    --busyWorkers_;
    progress_.notify_all();
}

// Frames finish in any order; whichever worker finishes the next one in sequence runs the
// sink for it and for every following frame already encoded.
void DvEncodePipeline::DeliverInOrder(std::unique_lock<std::mutex>& lock) {
    if (delivering_) return;  // the worker delivering now picks this frame up in turn
    delivering_ = true;
    while (Slot* slot = NextDeliverable()) {
        slot->state = Slot::State::Delivering;
        lock.unlock();
        const int rc = sink_(slot->tag, slot->dv.data(), slot->dv.size());
        lock.lock();
        slot->state = Slot::State::Free;
        if (slot->generation == generation_) {
            ++nextOutput_;
            if (rc != 0) {
                RecordFailure(rc < 0 ? rc : kDvDownstreamFailed,
                              "the sink refused frame " + std::to_string(slot->tag) +
                                  " (result " + std::to_string(rc) + ")");
            }
        }
        slotFreed_.notify_one();
        progress_.notify_all();
    }
    delivering_ = false;
}

DvEncodePipeline::Slot* DvEncodePipeline::NextDeliverable() {
    for (auto& slot : slots_) {
        if (slot->state == Slot::State::Encoded && slot->sequence == nextOutput_ &&
            slot->generation == generation_) {
            return slot.get();
        }
    }
    return nullptr;
}

// Forgets every frame not yet delivered. Slots a Submit, encoder or sink call holds are freed
// by their holder, which sees the old generation.
void DvEncodePipeline::DropUndelivered() {
    ++generation_;
    nextOutput_ = nextSequence_;
    queue_.clear();
    for (auto& slot : slots_) {
        if (slot->state == Slot::State::Queued || slot->state == Slot::State::Encoded) {
            slot->ReleaseHeld();
            slot->state = Slot::State::Free;
        }
    }
}

void DvEncodePipeline::RecordFailure(int code, const std::string& why) {
    if (failure_ == 0) {
        failure_ = code;
        lastError_ = why;
    }
    DropUndelivered();
    slotFreed_.notify_all();
    progress_.notify_all();
}

int DvEncodePipeline::FailureOrAbort() const {
    if (failure_ != 0) return failure_;
    if (aborted_ || stopping_) return kDvAborted;
    return kDvOk;
}

}  // namespace dvmedia
