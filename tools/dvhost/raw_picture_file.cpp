#include "raw_picture_file.h"

#include <cstring>

bool RawPictureFile::Open(const std::string& path, std::string* error) {
    if (!reader_.Open(path, error)) return false;
    staging_.resize(size_t(kRawFrameBytes));
    return true;
}

bool RawPictureFile::Render(int64_t frame, uint8_t* bgrx) {
    if (frame < 0 || frame >= FrameCount()) {
        std::memset(bgrx, 0, size_t(kRawFrameBytes));
        return true;
    }
    const int64_t offset = frame * kRawFrameBytes;
    const uint8_t* topDown = reader_.View(offset, size_t(kRawFrameBytes));
    if (!topDown) {
        if (reader_.ReadAt(offset, staging_.data(), staging_.size()) != kRawFrameBytes) {
            error_ = "cannot read frame " + std::to_string(frame) + " of " + reader_.Path();
            return false;
        }
        topDown = staging_.data();
    }
    for (int y = 0; y < kPictureHeight; ++y) {
        std::memcpy(bgrx + size_t(kPictureHeight - 1 - y) * kHostRowBytes,
                    topDown + size_t(y) * kHostRowBytes, kHostRowBytes);
    }
    return true;
}
