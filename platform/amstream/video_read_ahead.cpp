#include "platform/amstream/video_read_ahead.h"

#include <cstring>
#include <new>

namespace dvamstream {
namespace {

void CopyRows(const BYTE* from, size_t rowBytes, int rows, const PictureTarget& to) {
    for (int y = 0; y < rows; ++y) {
        std::memcpy(to.pixels + ptrdiff_t(y) * to.pitch, from + size_t(y) * rowBytes, rowBytes);
    }
}

}  // namespace

VideoReadAhead::VideoReadAhead(std::unique_ptr<DvVideoReader> reader) : reader_(std::move(reader)) {}

// The worker is let go only once it no longer draws for this reader.
VideoReadAhead::~VideoReadAhead() {
    std::unique_lock<std::mutex> guard(lock_);
    WaitIdle(guard);
}

void VideoReadAhead::WaitIdle(std::unique_lock<std::mutex>& guard) {
    changed_.wait(guard, [this] { return !working_; });
}

HRESULT VideoReadAhead::DrawFrame(int64_t k, const PictureTarget& target) {
    std::unique_lock<std::mutex> guard(lock_);
    WaitIdle(guard);
    const Shape shape{target.width, target.height, target.bytesPerPixel};
    HRESULT hr;
    if (k == aheadFrame_ && shape == aheadShape_ && aheadResult_ == S_OK) {
        CopyRows(ahead_.data(), size_t(shape.width) * size_t(shape.bytesPerPixel), shape.height, target);
        hr = S_OK;
    } else {
        hr = reader_->DrawFrame(k, target);
    }
    aheadFrame_ = -1;
    const bool continues = k == lastDrawn_ + 1;
    lastDrawn_ = hr == S_OK ? k : -1;
    if (hr == S_OK && continues) StartAhead(k + 1, shape);
    return hr;
}

const DvVideoReader& VideoReadAhead::Settled() {
    std::unique_lock<std::mutex> guard(lock_);
    WaitIdle(guard);
    return *reader_;
}

// Called with the lock held and the worker idle. Without memory or a thread for it, requests
// are simply drawn when they come.
void VideoReadAhead::StartAhead(int64_t k, const Shape& shape) {
    if (reader_->FrameCount() > 0 && k >= reader_->FrameCount()) return;
    try {
        ahead_.resize(size_t(shape.width) * size_t(shape.height) * size_t(shape.bytesPerPixel));
    } catch (const std::bad_alloc&) {
        return;
    }
    aheadFrame_ = k;
    aheadShape_ = shape;
    working_ = worker_.Post([this] { DrawAhead(); });
    if (!working_) aheadFrame_ = -1;
}

void VideoReadAhead::DrawAhead() {
    std::unique_lock<std::mutex> guard(lock_);
    const int64_t k = aheadFrame_;
    const Shape shape = aheadShape_;
    guard.unlock();
    const PictureTarget target{ahead_.data(), LONG(shape.width * shape.bytesPerPixel), shape.width,
                               shape.height, shape.bytesPerPixel};
    const HRESULT hr = reader_->DrawFrame(k, target);
    guard.lock();
    aheadResult_ = hr;
    working_ = false;
    changed_.notify_all();  // under the lock: a reader ending on this may go as soon as it is let go
}

}  // namespace dvamstream
