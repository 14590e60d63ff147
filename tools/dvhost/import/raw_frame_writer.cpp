/*
 * Passes frames from the importing thread to a writer thread through a bounded queue, and passes
 * used buffers back the other way. One mutex guards the queue, the returned buffers and the flags,
 * and one condition variable serves both sides. Turning and writing happen outside the lock, so a
 * slow output holds up Push only once the queue is full. The first failed write drops what is
 * queued, wakes a waiting Push and ends the thread.
 */
#include "tools/dvhost/import/raw_frame_writer.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One row, the fourth byte of each pixel (alpha) made opaque.
void OpaqueRow(uint8_t* to, const uint8_t* from, size_t bytes) {
    // Shared by both loops: a row of 24 bytes takes one 16-byte step and then two of 4.
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 16 <= bytes; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_or_si128(v, alpha));
    }
#endif
    for (; x + 4 <= bytes; x += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, from + x, 4);
        pixel |= 0xFF000000u;
        std::memcpy(to + x, &pixel, 4);
    }
}

}  // namespace

void TakeHostPictureTopDown(std::vector<uint8_t>* bottomUp, int32_t width, int32_t height,
                            std::vector<uint8_t>* out) {
    // `out` must be a different vector, since source rows are cleared as the loop goes. Reusing it
    // for frames of one size avoids a new allocation.
    out->resize(bottomUp->size());
    const size_t row = size_t(width) * 4;
    // In the host's order, at rising addresses: the read and the clearing stream through the
    // cache, and only the copy's writes go downwards.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* from = bottomUp->data() + size_t(y) * row;
        OpaqueRow(out->data() + size_t(height - 1 - y) * row, from, row);
        std::memset(from, 0, row);
    }
}

RawFrameWriter::RawFrameWriter(OutputStream* output, int32_t width, int32_t height)
    : output_(output), width_(width), height_(height), thread_([this] { Run(); }) {}

bool RawFrameWriter::Push(std::vector<uint8_t>* bottomUp) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return queue_.size() < kQueued || failed_; });
    if (failed_) return false;
    queue_.push_back(std::move(*bottomUp));
    bottomUp->clear();
    if (!written_.empty()) {
        bottomUp->swap(written_.back());
        written_.pop_back();
    }
    changed_.notify_all();
    return true;
}

bool RawFrameWriter::Finish() {
    {
        // Set under the lock, so the writer cannot check its condition, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    // The destructor calls Finish again; by then the thread is no longer joinable and only the
    // result is returned.
    if (thread_.joinable()) thread_.join();
    return !failed_;
}

void RawFrameWriter::Run() {
    std::vector<uint8_t> topDown;
    for (;;) {
        std::vector<uint8_t> frame;
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [this] { return !queue_.empty() || ending_; });
            // Reached with an empty queue only when ending, so frames queued before Finish are
            // still written.
            if (queue_.empty()) return;
            frame = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        TakeHostPictureTopDown(&frame, width_, height_, &topDown);
        const bool wrote = output_->Write(topDown.data(), topDown.size());
        std::lock_guard<std::mutex> guard(lock_);
        if (!wrote) {
            failed_ = true;
            queue_.clear();
            changed_.notify_all();
            return;
        }
        ++framesWritten_;
        // Surplus buffers are freed here, which keeps the spare list at kQueued at most.
        if (written_.size() < kQueued) written_.push_back(std::move(frame));
    }
}
