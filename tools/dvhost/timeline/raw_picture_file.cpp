/*
 * Reads raw frames straight into the host's buffer with the row order reversed, and answers frames
 * past the input's end with zeros or an error, as `pad` chose at Open.
 */
#include "tools/dvhost/timeline/raw_picture_file.h"

#include <cstring>

bool RawPictureFile::Open(const std::string& path, bool pad, std::string* error) {
    pad_ = pad;
    return reader_.Open(path, error);
}

bool RawPictureFile::Render(int64_t frame, uint8_t* bgrx) {
    // A stream shows its end only by a short read, after which `streamDry_` stops further reads.
    const bool pastFile = reader_.Seekable() && (frame < 0 || frame >= FrameCount());
    if (pastFile || streamDry_) return Pad(frame, bgrx);
    iovec rows[kPictureHeight];
    for (int y = 0; y < kPictureHeight; ++y) {
        // With 480 rows, file row 0 lands in row 479 of `bgrx`.
        rows[y].iov_base = bgrx + size_t(kPictureHeight - 1 - y) * kHostRowBytes;
        rows[y].iov_len = kHostRowBytes;
    }
    const int64_t got = reader_.ReadAt(frame * kRawFrameBytes, rows, kPictureHeight);
    if (got < 0) {
        error_ = "cannot read frame " + std::to_string(frame) + ": " + reader_.Error();
        return false;
    }
    if (got == kRawFrameBytes) return true;
    // Only a stream comes up short: a file's length was known.
    streamDry_ = true;
    streamPartial_ = got > 0;
    return Pad(frame, bgrx);
}

bool RawPictureFile::Pad(int64_t frame, uint8_t* bgrx) {
    if (pad_) {
        // This also clears any rows a short read had already filled.
        std::memset(bgrx, 0, size_t(kRawFrameBytes));
        return true;
    }
    ended_ = true;
    error_ = reader_.Path() + " holds no frame " + std::to_string(frame);
    return false;
}
