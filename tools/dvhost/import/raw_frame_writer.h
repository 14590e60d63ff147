// Raw BGRA frames written on a thread of their own, so that turning and writing one frame
// overlaps the import of the next, as a host's own writer would.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/dvhost/import/output_stream.h"

// The host's bottom-up picture as raw BGRA, top row first, opaque; `bottomUp` is left all
// zero, each row cleared while it is still in the cache.
void TakeHostPictureTopDown(std::vector<uint8_t>* bottomUp, int32_t width, int32_t height,
                            std::vector<uint8_t>* out);

// Frames wait in a short queue; Push blocks while it is full. The writer counts only what
// reached the output whole, so a write cut short by a full disk is never counted as a frame.
class RawFrameWriter {
public:
    RawFrameWriter(OutputStream* output, int32_t width, int32_t height);
    ~RawFrameWriter() { Finish(); }
    RawFrameWriter(const RawFrameWriter&) = delete;
    RawFrameWriter& operator=(const RawFrameWriter&) = delete;

    // Takes the frame, leaving in its place the buffer of one already written, all zero (or
    // nothing), so that a run of frames goes round a few buffers that need no clearing before
    // the next request. False once a write has failed.
    bool Push(std::vector<uint8_t>* bottomUp);
    // Writes what is queued and ends the thread; false when any write failed (the output
    // says why).
    bool Finish();
    // Frames that reached the output whole; valid after Finish.
    int64_t FramesWritten() const { return framesWritten_; }

private:
    static constexpr size_t kQueued = 3;

    void Run();

    OutputStream* output_;
    int32_t width_;
    int32_t height_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> queue_;
    std::vector<std::vector<uint8_t>> written_;  // buffers to hand back
    bool ending_ = false;
    bool failed_ = false;
    int64_t framesWritten_ = 0;
    std::thread thread_;  // last: it starts once everything it uses is there
};
