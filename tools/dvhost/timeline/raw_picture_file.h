// Pictures from raw 720 x 480 BGRA frames, top row first (what `ffmpeg -pix_fmt bgra -f
// rawvideo` writes), in a file or a stream. Each frame is one scattered read whose rows land
// bottom-up in the host's frame. Past the end of the input the pictures are black when the
// user asked for padding; otherwise a stream that ends is reported as ended.
#pragma once

#include "tools/dvhost/timeline/raw_file_reader.h"
#include "tools/dvhost/timeline/timeline_sources.h"

inline constexpr int64_t kRawFrameBytes = int64_t(kHostRowBytes) * kPictureHeight;

class RawPictureFile : public PictureSource {
public:
    bool Open(const std::string& path, bool pad, std::string* error);
    // A stream that gives the export its length has no range past its end to pad.
    void SetPad(bool pad) { pad_ = pad; }
    int64_t FrameCount() const override {
        return reader_.Seekable() ? reader_.Size() / kRawFrameBytes : kUnknownLength;
    }
    bool HasPartialFrame() const { return reader_.Seekable() && reader_.Size() % kRawFrameBytes != 0; }
    // A stream that ended within a frame, found as it was read: that frame was left out.
    bool StreamEndedWithinAFrame() const { return streamPartial_; }
    bool Render(int64_t frame, uint8_t* bgrx) override;
    std::string Describe() const override { return "raw BGRA frames from " + reader_.Path(); }
    // The input's name: the path, or "standard input".
    const std::string& Path() const { return reader_.Path(); }
    std::string Error() const override { return error_; }
    bool Ended() const override { return ended_; }
    // 1 when the input holds (a first byte of) frame `frame`, 0 when it ends before, -1 on a
    // read error. A stream is read up to it.
    int HasFrameAt(int64_t frame) { return reader_.HasBytesAt(frame * kRawFrameBytes); }
    const std::string& ReadError() const { return reader_.Error(); }

private:
    // Past the input's end: black, or ended.
    bool Pad(int64_t frame, uint8_t* bgrx);

    RawFileReader reader_;
    bool pad_ = false;
    bool ended_ = false;
    bool streamDry_ = false;  // a stream gave a short frame; the rest is padding
    bool streamPartial_ = false;  // ... and some of that frame was there
    std::string error_;
};
