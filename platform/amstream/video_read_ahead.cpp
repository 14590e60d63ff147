#include "platform/amstream/video_read_ahead.h"

#include <cstring>
#include <new>
#include <system_error>

namespace dvamstream {
namespace {

void CopyRows(const BYTE* from, size_t rowBytes, int rows, const PictureTarget& to) {
    for (int y = 0; y < rows; ++y) {
        std::memcpy(to.pixels + ptrdiff_t(y) * to.pitch, from + size_t(y) * rowBytes, rowBytes);
    }
}

}  // namespace

VideoReadAhead::VideoReadAhead(std::unique_ptr<DvVideoReader> reader) : reader_(std::move(reader)) {}

VideoReadAhead::~VideoReadAhead() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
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
        if (!worker_.joinable()) worker_ = std::thread(&VideoReadAhead::Run, this);
    } catch (const std::bad_alloc&) {
        return;
    } catch (const std::system_error&) {
        return;
    }
    aheadFrame_ = k;
    aheadShape_ = shape;
    working_ = true;
    changed_.notify_all();
}

void VideoReadAhead::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return working_ || ending_; });
        if (ending_) return;
        const int64_t k = aheadFrame_;
        const Shape shape = aheadShape_;
        guard.unlock();
        const PictureTarget target{ahead_.data(), LONG(shape.width * shape.bytesPerPixel), shape.width,
                                   shape.height, shape.bytesPerPixel};
        const HRESULT hr = reader_->DrawFrame(k, target);
        guard.lock();
        aheadResult_ = hr;
        working_ = false;
        changed_.notify_all();
    }
}

}  // namespace dvamstream
