// Pictures from a file of raw 720 x 480 BGRA frames, top row first (what
// `ffmpeg -pix_fmt bgra -f rawvideo` writes). Each frame is one large read, then turned
// bottom-up for the host. Frames past the end of the file are black.
#pragma once

#include <vector>

#include "raw_file_reader.h"
#include "timeline_sources.h"

inline constexpr int64_t kRawFrameBytes = int64_t(kHostRowBytes) * kPictureHeight;

class RawPictureFile : public PictureSource {
public:
    bool Open(const std::string& path, std::string* error);
    int64_t FrameCount() const { return reader_.Size() / kRawFrameBytes; }
    bool HasPartialFrame() const { return reader_.Size() % kRawFrameBytes != 0; }
    bool Render(int64_t frame, uint8_t* bgrx) override;
    std::string Describe() const override { return "raw BGRA frames from " + reader_.Path(); }
    std::string Error() const override { return error_; }

private:
    RawFileReader reader_;
    std::vector<uint8_t> staging_;
    std::string error_;
};
