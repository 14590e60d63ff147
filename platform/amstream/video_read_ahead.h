// A DV video reader that draws the frame after the one just asked for while the caller works
// on that one: an importer asks for its frames in order, and a frame's decoding and colour
// conversion are most of what a request costs. The frame drawn ahead, asked for next into a
// target of the shape it was drawn for, is copied out; any other request waits for the work
// ahead to end and is drawn on the caller's thread, as the plain reader does. Not
// thread-safe: the video stream serialises its calls.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/amstream/dv_video_reader.h"
#include "platform/amstream/streaming_thread.h"

namespace dvamstream {

class VideoReadAhead {
public:
    explicit VideoReadAhead(std::unique_ptr<DvVideoReader> reader);
    ~VideoReadAhead();
    VideoReadAhead(const VideoReadAhead&) = delete;
    VideoReadAhead& operator=(const VideoReadAhead&) = delete;

    // What the reader learnt at opening; fixed from then on.
    int Width() const { return reader_->Width(); }
    int Height() const { return reader_->Height(); }
    AVRational FramePeriod() const { return reader_->FramePeriod(); }
    int64_t FrameCount() const { return reader_->FrameCount(); }

    // As DvVideoReader::DrawFrame.
    HRESULT DrawFrame(int64_t k, const PictureTarget& target);

    // The reader once the work ahead has ended (for tests of what was read and decoded).
    const DvVideoReader& Settled();

private:
    struct Shape {
        int width = 0, height = 0, bytesPerPixel = 0;
        bool operator==(const Shape& o) const {
            return width == o.width && height == o.height && bytesPerPixel == o.bytesPerPixel;
        }
    };

    void WaitIdle(std::unique_lock<std::mutex>& guard);
    void StartAhead(int64_t k, const Shape& shape);
    void DrawAhead();

    std::unique_ptr<DvVideoReader> reader_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool working_ = false;     // while set, the worker alone uses reader_ and ahead_
    int64_t aheadFrame_ = -1;  // the frame ahead_ holds, or is being drawn into
    Shape aheadShape_;
    HRESULT aheadResult_ = E_FAIL;
    std::vector<BYTE> ahead_;  // rows of aheadShape_, no padding
    int64_t lastDrawn_ = -1;   // the frame the last request drew, -1 after a failure
    StreamingThread worker_;   // started by the first request that continues the one before
};

}  // namespace dvamstream
