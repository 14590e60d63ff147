#include "platform/amstream/video_read_ahead.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/cpu.h>
}

namespace dvamstream {
namespace {

void CopyRows(const BYTE* from, size_t rowBytes, int rows, const PictureTarget& to) {
    for (int y = 0; y < rows; ++y) {
        std::memcpy(to.pixels + ptrdiff_t(y) * to.pitch, from + size_t(y) * rowBytes, rowBytes);
    }
}

int DefaultLanes() { return std::clamp(av_cpu_count() - 2, 1, 8); }

}  // namespace

VideoReadAhead::VideoReadAhead(std::unique_ptr<DvVideoReader> reader, int lanes) : reader_(std::move(reader)) {
    if (lanes <= 0) lanes = DefaultLanes();
    for (int i = 0; i < lanes; ++i) lanes_.push_back(std::make_unique<Lane>());
}

// The lanes' threads are let go only once they no longer draw for this reader.
VideoReadAhead::~VideoReadAhead() {
    std::unique_lock<std::mutex> guard(lock_);
    WaitIdle(guard);
}

void VideoReadAhead::WaitIdle(std::unique_lock<std::mutex>& guard) {
    changed_.wait(guard, [this] {
        for (const auto& lane : lanes_) {
            if (lane->queued > 0) return false;
        }
        return true;
    });
}

VideoReadAhead::Lane* VideoReadAhead::DrawnAhead(std::unique_lock<std::mutex>& guard, int64_t k,
                                                 const Shape& shape) {
    if (k < 0) return nullptr;
    Lane& lane = *lanes_[size_t(k % int64_t(lanes_.size()))];
    if (lane.wanted != k || !(lane.wantedShape == shape)) return nullptr;
    changed_.wait(guard, [&] { return lane.queued == 0; });
    return lane.done == k && lane.result == S_OK ? &lane : nullptr;
}

void VideoReadAhead::Drew(int64_t k, HRESULT hr, const Shape& shape) {
    const bool continues = k == lastDrawn_ + 1;
    lastDrawn_ = hr == S_OK ? k : -1;
    if (hr == S_OK && continues) StartAhead(k, shape);
}

HRESULT VideoReadAhead::DrawFrame(int64_t k, const PictureTarget& target) {
    std::unique_lock<std::mutex> guard(lock_);
    const Shape shape{target.width, target.height, target.bytesPerPixel};
    HRESULT hr;
    if (Lane* lane = DrawnAhead(guard, k, shape)) {
        CopyRows(lane->pixels.get(), size_t(shape.width) * size_t(shape.bytesPerPixel), shape.height, target);
        hr = S_OK;
    } else {
        // Not drawn ahead, or drawn ahead and failed there: as the plain reader draws it.
        hr = reader_->DrawFrame(k, target);
    }
    Drew(k, hr, shape);
    return hr;
}

// The lane gets the surface's former block, of the same size, for its next frame.
HRESULT VideoReadAhead::HandOverFrame(int64_t k, int bytesPerPixel, dvddraw::ISurfacePixels* surface) {
    std::unique_lock<std::mutex> guard(lock_);
    const Shape shape{reader_->Width(), reader_->Height(), bytesPerPixel};
    Lane* lane = DrawnAhead(guard, k, shape);
    if (!lane) return S_FALSE;
    const LONG rowBytes = LONG(shape.width * shape.bytesPerPixel);
    if (surface->ExchangePixels(&lane->pixels, rowBytes, DWORD(shape.height)) != S_OK) return S_FALSE;
    lane->done = -1;
    Drew(k, S_OK, shape);
    return S_OK;
}

// Called with the lock held. Every lane gets the frame of the next N that falls to it, unless
// it has it already; a lane still busy with a frame left behind by a jump takes the new one
// once it is done. Without memory or a thread for a lane, its frames are simply drawn when
// they are asked for.
void VideoReadAhead::StartAhead(int64_t k, const Shape& shape) {
    const int64_t lanes = int64_t(lanes_.size());
    for (int64_t f = k + 1; f <= k + lanes; ++f) {
        if (reader_->FrameCount() > 0 && f >= reader_->FrameCount()) break;
        Lane* lane = lanes_[size_t(f % lanes)].get();
        if (lane->unopenable || (lane->wanted == f && lane->wantedShape == shape)) continue;
        const size_t bytes = size_t(shape.width) * size_t(shape.height) * size_t(shape.bytesPerPixel);
        // A lane's pixels change size only while it is idle: its jobs write them.
        if (lane->pixelBytes != bytes) {
            if (lane->queued > 0) continue;
            lane->pixels = dvddraw::NewPixels(bytes);
            lane->pixelBytes = lane->pixels ? bytes : 0;
            if (!lane->pixels) continue;
        }
        lane->wanted = f;
        lane->wantedShape = shape;
        if (lane->worker.Post([this, lane, f] { DrawOnLane(lane, f); })) {
            ++lane->queued;
        } else {
            lane->wanted = -1;
        }
    }
}

// On a lane's thread, the lock not held. Null when the file can't be opened again: the lanes'
// frames are then drawn when asked for.
AheadPackets* VideoReadAhead::Packets() {
    std::call_once(packetsOpened_, [this] {
        // Two packets a lane: one being decoded, one read on past by another lane.
        if (AheadPackets::Open(reader_->Path(), 2 * int(lanes_.size()), &packets_) != S_OK) packets_.reset();
    });
    return packets_.get();
}

// On the lane's thread. A job whose frame has been replaced by a newer one before it started
// draws nothing.
void VideoReadAhead::DrawOnLane(Lane* lane, int64_t k) {
    std::unique_lock<std::mutex> guard(lock_);
    if (lane->wanted == k && !lane->decoder && !lane->unopenable) {
        const DvVideoReader* settled = reader_.get();  // its codec and shape stay as opened
        guard.unlock();
        std::unique_ptr<DvVideoReader> opened;
        const HRESULT hr = DvVideoReader::OpenDecoder(*settled, &opened);
        guard.lock();
        if (hr == S_OK) lane->decoder = std::move(opened);
        else lane->unopenable = true;
    }
    if (lane->wanted == k && lane->decoder) {
        const Shape shape = lane->wantedShape;
        DvVideoReader* decoder = lane->decoder.get();
        BYTE* pixels = lane->pixels.get();
        guard.unlock();
        const PictureTarget target{pixels, LONG(shape.width * shape.bytesPerPixel), shape.width, shape.height,
                                   shape.bytesPerPixel};
        AheadPackets* packets = Packets();
        AvPacketPtr packet;
        HRESULT hr = packets ? packets->Take(k, &packet) : E_FAIL;
        if (hr == S_OK) hr = decoder->DrawPacket(packet.get(), target);
        guard.lock();
        lane->done = k;
        lane->result = hr;
    }
    --lane->queued;
    changed_.notify_all();  // under the lock: a reader ending on this may go as soon as it is let go
}

const DvVideoReader& VideoReadAhead::Settled() {
    std::unique_lock<std::mutex> guard(lock_);
    WaitIdle(guard);
    return *reader_;
}

int64_t VideoReadAhead::LanePacketsRead() {
    std::unique_lock<std::mutex> guard(lock_);
    WaitIdle(guard);
    return packets_ ? packets_->PacketsRead() : 0;
}

int64_t VideoReadAhead::LaneFramesDecoded() {
    std::unique_lock<std::mutex> guard(lock_);
    WaitIdle(guard);
    int64_t n = 0;
    for (const auto& lane : lanes_) n += lane->decoder ? lane->decoder->FramesDecoded() : 0;
    return n;
}

}  // namespace dvamstream
