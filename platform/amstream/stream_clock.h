// The position and run state that a multimedia stream's graph and its media streams share.
// Positioning the graph moves every stream: each stream notices a new positioning by its
// count and places its next sample there. Thread-safe.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>

namespace dvamstream {

class StreamClock {
public:
    StreamClock();
    ~StreamClock();
    StreamClock(const StreamClock&) = delete;
    StreamClock& operator=(const StreamClock&) = delete;

    struct Position {
        double seconds;
        uint64_t count;  // positionings so far
    };

    void SetPosition(double seconds);
    Position GetPosition() const;
    void SetRunning(bool running);
    bool Running() const;
    void SetDuration(double seconds);
    double Duration() const;

    // The end-of-stream event: set once every connected stream has met its end since the
    // last positioning.
    HANDLE EndOfStreamEvent() const { return endOfStream_; }
    void SetConnectedStreams(unsigned mask);
    void StreamEnded(unsigned streamBit);

private:
    mutable std::mutex lock_;
    double seconds_ = 0.0;
    uint64_t count_ = 0;
    bool running_ = false;
    double duration_ = 0.0;
    unsigned connected_ = 0;
    unsigned ended_ = 0;
    HANDLE endOfStream_;
};

// Stream bits for the end-of-stream event.
constexpr unsigned kVideoStreamBit = 1;
constexpr unsigned kAudioStreamBit = 2;

}  // namespace dvamstream
