// MuxInterleaver: the AVI multiplexer's per-input queues. Chunks leave in time order: the
// earliest queued chunk goes out once every input either has a chunk queued or has ended,
// so no later-arriving chunk can be earlier than one already written.
//
// Threads: each input's producer (its upstream streaming thread) calls Push and End; whoever
// writes the file calls PopReady / PopAny. Queues are bounded: Push blocks while its input's
// queue is full, which throttles a producer that runs ahead of the others. Release wakes and
// refuses every Push, so stopping never waits on a producer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace dvmedia {

struct MuxChunk {
    unsigned stream = 0;     // the file's stream number, which is the queue's index
    int64_t start = 0;       // where the chunk starts in the stream, 100-ns units
    std::vector<uint8_t> bytes;
};

class MuxInterleaver {
public:
    explicit MuxInterleaver(size_t capacityPerStream) : capacity_(capacityPerStream) {}

    // Starts a run over `streams` queues, all empty, none ended, pushes accepted.
    void Reset(size_t streams);

    // Queues `chunk` on its stream. Blocks while that queue is full. Returns false, leaving
    // the chunk unqueued, once Release was called or the stream has ended.
    bool Push(MuxChunk chunk);
    // Marks the stream ended: nothing more will come from it.
    void End(unsigned stream);

    // Takes the earliest chunk when every stream has one queued or has ended (ties go to the
    // lower stream number). Returns false when it must wait for more.
    bool PopReady(MuxChunk* out);
    // Takes the earliest chunk queued, ready or not (the stop-time flush).
    bool PopAny(MuxChunk* out);

    bool AllEnded() const;
    bool Ended(unsigned stream) const;
    size_t Streams() const;

    // Wakes every blocked Push (they return false) and refuses later ones until Reset.
    void Release();

    // Waits until every stream has ended. Gives up once no Push or End has happened for
    // `quiet`, or after `limit` in all. Returns AllEnded().
    bool WaitForAllEnded(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

    // Callers blocked now: Push waiting for room, WaitForAllEnded waiting for the ends. Lets a
    // test know that a caller waits before it does what must wake it.
    int BlockedPushes() const;
    int WaitingForEnds() const;

private:
    struct Queue {
        std::deque<MuxChunk> chunks;
        bool ended = false;
    };

    bool ReadyLocked() const;
    int EarliestLocked() const;
    bool AllEndedLocked() const;
    void TakeLocked(int stream, MuxChunk* out);

    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable spaceOrRelease_;
    std::condition_variable progress_;
    std::vector<Queue> queues_;
    uint64_t events_ = 0;   // Push and End calls, so a waiter can tell that something moved
    bool released_ = false;
    int blockedPushes_ = 0;
    int waitingForEnds_ = 0;
};

}  // namespace dvmedia
