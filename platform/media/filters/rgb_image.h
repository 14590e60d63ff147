// Uncompressed RGB pictures as DirectShow lays them out: DIB rows padded to 4 bytes, the
// first row in memory at the bottom of the picture when the DIB is bottom-up (positive
// biHeight), at the top when it is top-down (negative biHeight).
#pragma once

#include <cstdint>

namespace dvmedia {

// Pixel layouts, least significant byte first: RGB24 B,G,R; RGB32 B,G,R,X; RGB555 a 16-bit
// x1555 word (blue in bits 0-4); RGB565 a 16-bit word with 6 bits of green (bits 5-10).
enum class RgbKind { Rgb24, Rgb32, Rgb555, Rgb565 };

inline constexpr int BitsPerPixel(RgbKind kind) {
    return kind == RgbKind::Rgb24 ? 24 : kind == RgbKind::Rgb32 ? 32 : 16;
}

// Bytes from one DIB row to the next: rows are padded to whole 32-bit words.
inline constexpr int64_t DibStride(int64_t width, RgbKind kind) {
    return (width * BitsPerPixel(kind) + 31) / 32 * 4;
}

struct RgbImageView {
    const uint8_t* data;
    int width, height;   // height is positive; orientation is bottomUp
    int64_t stride;
    bool bottomUp;
    RgbKind kind;

    // Memory address of picture row `y`, counting from the top of the picture.
    const uint8_t* Row(int y) const {
        return data + stride * (bottomUp ? height - 1 - y : y);
    }
};

struct RgbImageTarget {
    uint8_t* data;
    int width, height;
    int64_t stride;
    bool bottomUp;
    RgbKind kind;

    uint8_t* Row(int y) const { return data + stride * (bottomUp ? height - 1 - y : y); }
};

}  // namespace dvmedia
