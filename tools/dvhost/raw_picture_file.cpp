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
    if (reader_.ReadAt(frame * kRawFrameBytes, staging_.data(), staging_.size()) != kRawFrameBytes) {
        error_ = "cannot read frame " + std::to_string(frame) + " of " + reader_.Path();
        return false;
    }
    for (int y = 0; y < kPictureHeight; ++y) {
        std::memcpy(bgrx + size_t(kPictureHeight - 1 - y) * kHostRowBytes,
                    staging_.data() + size_t(y) * kHostRowBytes, kHostRowBytes);
    }
    return true;
}
