// An uncompressed RGB picture as DirectShow describes it: rows of B,G,R (RGB24) or
// B,G,R,X (RGB32) bytes, `stride` bytes apart, with the first row in memory at the bottom
// of the picture when `bottomUp` (a DIB with a positive biHeight).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dvmedia {

enum class RgbLayout { Rgb24, Rgb32 };

struct RgbPicture {
    const uint8_t* data;  // not owned; must stay valid for the call that receives the picture
    int width, height;
    int stride;           // bytes from one row in memory to the next; positive
    bool bottomUp;
    RgbLayout layout;
};

inline constexpr int BytesPerPixel(RgbLayout layout) { return layout == RgbLayout::Rgb24 ? 3 : 4; }

// Bytes one row of pixels occupies, without the padding that `stride` may add.
inline constexpr int RowBytes(const RgbPicture& picture) {
    return picture.width * BytesPerPixel(picture.layout);
}

// Checks that `picture` is one the DV encoder accepts: non-null, 720 x 480 (NTSC), a known
// layout and a stride that holds a row. Returns 0, or kDvInvalidArgument with the reason in
// `why` (when given).
int CheckDvSourcePicture(const RgbPicture& picture, std::string* why);

}  // namespace dvmedia
