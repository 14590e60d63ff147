// The host's picture from the decoded one: nearest neighbour by truncation in both directions,
// 32-bit pixels (blue, green, red, 0), bottom-up, rows `rowBytes` apart. Integer arithmetic only.
#pragma once

#include <cstdint>

struct SourcePicture {
    const uint8_t* bgr;  // top row first, rows of width x 3 bytes without gaps
    int32_t width;
    int32_t height;
};

struct HostPicture {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    uint32_t bufferBytes;  // 0: the host did not say
};

// Whether the request can be written without leaving the host's buffer: width and height above
// 0, rows of at least 4 x width bytes, and height x rowBytes within a buffer size that is given.
bool HostPictureFits(const HostPicture& picture);

// Writes destination pixel (x, y) from source pixel (SW x x / W, SH x y / H); touches only the
// 4 x W pixel bytes of each of the H rows. The picture must fit (HostPictureFits).
void MapToHostPicture(const SourcePicture& source, const HostPicture& destination);
