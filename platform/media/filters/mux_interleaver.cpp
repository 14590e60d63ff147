#include "platform/media/filters/mux_interleaver.h"

#include <utility>

namespace dvmedia {

void MuxInterleaver::Reset(size_t streams) {
    std::lock_guard<std::mutex> lock(mutex_);
    queues_.clear();
    queues_.resize(streams);
    released_ = false;
    ++events_;
}

bool MuxInterleaver::Push(MuxChunk chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (chunk.stream >= queues_.size()) return false;
    Queue& queue = queues_[chunk.stream];
    if (!released_ && queue.chunks.size() >= capacity_) {
        ++blockedPushes_;
        spaceOrRelease_.wait(lock, [&] { return released_ || queue.chunks.size() < capacity_; });
        --blockedPushes_;
    }
    if (released_ || queue.ended) return false;
    queue.chunks.push_back(std::move(chunk));
    ++events_;
    progress_.notify_all();
    return true;
}

void MuxInterleaver::End(unsigned stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stream >= queues_.size()) return;
    queues_[stream].ended = true;
    ++events_;
    progress_.notify_all();
}

bool MuxInterleaver::PopReady(MuxChunk* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ReadyLocked()) return false;
    TakeLocked(EarliestLocked(), out);
    return true;
}

bool MuxInterleaver::PopAny(MuxChunk* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int stream = EarliestLocked();
    if (stream < 0) return false;
    TakeLocked(stream, out);
    return true;
}

bool MuxInterleaver::AllEnded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return AllEndedLocked();
}

bool MuxInterleaver::Ended(unsigned stream) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stream < queues_.size() && queues_[stream].ended;
}

size_t MuxInterleaver::Streams() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queues_.size();
}

void MuxInterleaver::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    spaceOrRelease_.notify_all();
    progress_.notify_all();
}

bool MuxInterleaver::WaitForAllEnded(std::chrono::milliseconds quiet,
                                     std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + limit;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!AllEndedLocked()) {
        const uint64_t seen = events_;
        const Clock::time_point wakeBy = std::min(giveUp, Clock::now() + quiet);
        ++waitingForEnds_;
        progress_.wait_until(lock, wakeBy, [&] { return events_ != seen || AllEndedLocked(); });
        --waitingForEnds_;
        if (events_ == seen || Clock::now() >= giveUp) break;
    }
    return AllEndedLocked();
}

int MuxInterleaver::BlockedPushes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blockedPushes_;
}

int MuxInterleaver::WaitingForEnds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waitingForEnds_;
}

bool MuxInterleaver::ReadyLocked() const {
    bool anyQueued = false;
    for (const Queue& queue : queues_) {
        if (queue.chunks.empty() && !queue.ended) return false;
        anyQueued = anyQueued || !queue.chunks.empty();
    }
    return anyQueued;
}

int MuxInterleaver::EarliestLocked() const {
    int best = -1;
    for (size_t i = 0; i < queues_.size(); ++i) {
        if (queues_[i].chunks.empty()) continue;
        if (best < 0 || queues_[i].chunks.front().start < queues_[best].chunks.front().start) {
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool MuxInterleaver::AllEndedLocked() const {
    for (const Queue& queue : queues_) {
        if (!queue.ended) return false;
    }
    return true;
}

void MuxInterleaver::TakeLocked(int stream, MuxChunk* out) {
    Queue& queue = queues_[stream];
    *out = std::move(queue.chunks.front());
    queue.chunks.pop_front();
    // Only a producer of a queue that was full can be waiting for this room.
    if (queue.chunks.size() + 1 == capacity_ && blockedPushes_ > 0) spaceOrRelease_.notify_all();
}

}  // namespace dvmedia
