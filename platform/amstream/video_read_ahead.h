// A DV video reader that draws the frames after the one just asked for while the caller works
// on that one: an importer asks for its frames in order, and a frame's decoding and colour
// conversion are most of what a request costs. DV frames stand alone, so several are drawn
// side by side, frame k on lane k mod N, each lane with a decoder of its own and all of them
// with one demuxer, which reads the run through in order. A frame drawn ahead, asked for into
// a target of the shape it was drawn for, is copied out or handed over; any other request (the
// first, and the first after a jump) is drawn on the caller's thread by the reader given, as
// the plain reader does, and the lanes then start on the frames after it.
// Memory: a frame of pixels and a DV frame's packet for each lane, and one more index of the
// file, whatever its length and the number of lanes. Not thread-safe: the video stream
// serialises its calls.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/amstream/ahead_packets.h"
#include "platform/amstream/dv_video_reader.h"
#include "platform/amstream/streaming_thread.h"
#include "platform/ddraw/surface_pixels.h"

namespace dvamstream {

class VideoReadAhead {
public:
    // `lanes` 0: one for each processor the process may run on but two (the caller's thread,
    // which copies and converts each frame, and the host's own work on it), at most 8: past
    // that the caller's thread is the bound; each lane holds a frame, a packet and a decoder.
    explicit VideoReadAhead(std::unique_ptr<DvVideoReader> reader, int lanes = 0);
    ~VideoReadAhead();
    VideoReadAhead(const VideoReadAhead&) = delete;
    VideoReadAhead& operator=(const VideoReadAhead&) = delete;

    // What the reader learnt at opening; fixed from then on.
    int Width() const { return reader_->Width(); }
    int Height() const { return reader_->Height(); }
    AVRational FramePeriod() const { return reader_->FramePeriod(); }
    int64_t FrameCount() const { return reader_->FrameCount(); }
    int Lanes() const { return int(lanes_.size()); }

    // As DvVideoReader::DrawFrame.
    HRESULT DrawFrame(int64_t k, const PictureTarget& target);
    // Frame k into a surface of the platform's whose rows are the picture's at
    // `bytesPerPixel`, by exchanging a lane's block for the surface's: S_OK when a lane had it
    // drawn, S_FALSE (nothing done) when not, for the caller to draw it as DrawFrame does.
    HRESULT HandOverFrame(int64_t k, int bytesPerPixel, dvddraw::ISurfacePixels* surface);

    // Once the work ahead has ended (for tests of what was read and decoded): the caller's
    // reader, the packets the lanes' demuxer read, and the frames the lanes decoded in all.
    const DvVideoReader& Settled();
    int64_t LanePacketsRead();
    int64_t LaneFramesDecoded();

private:
    struct Shape {
        int width = 0, height = 0, bytesPerPixel = 0;
        bool operator==(const Shape& o) const {
            return width == o.width && height == o.height && bytesPerPixel == o.bytesPerPixel;
        }
    };
    struct Lane {
        std::unique_ptr<DvVideoReader> decoder;  // opened by the lane's first job
        bool unopenable = false;
        int64_t wanted = -1;  // the frame last asked of the lane
        Shape wantedShape;
        int queued = 0;       // jobs posted and not yet ended
        int64_t done = -1;    // the frame `pixels` holds
        HRESULT result = E_FAIL;
        dvddraw::PixelBlock pixels;  // rows of wantedShape, no padding
        size_t pixelBytes = 0;
        StreamingThread worker;
    };

    void WaitIdle(std::unique_lock<std::mutex>& guard);
    // The lane that drew frame k at `shape`, once it is done; null when none did.
    Lane* DrawnAhead(std::unique_lock<std::mutex>& guard, int64_t k, const Shape& shape);
    void Drew(int64_t k, HRESULT hr, const Shape& shape);
    void StartAhead(int64_t k, const Shape& shape);
    void DrawOnLane(Lane* lane, int64_t k);
    AheadPackets* Packets();

    std::unique_ptr<DvVideoReader> reader_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::once_flag packetsOpened_;
    std::unique_ptr<AheadPackets> packets_;  // opened by the lanes' first job, null if it can't be
    int64_t lastDrawn_ = -1;  // the frame the last request drew, -1 after a failure
};

}  // namespace dvamstream
