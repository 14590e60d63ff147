#include "platform/ddraw/pixel_formats.h"

namespace dvddraw {

bool IsServedPixelFormat(const DDPIXELFORMAT& format) {
    if (format.dwSize != sizeof(DDPIXELFORMAT)) return false;
    if ((format.dwFlags & ~DDPF_ALPHAPIXELS) != DDPF_RGB) return false;
    if (format.dwRGBBitCount != 24 && format.dwRGBBitCount != 32) return false;
    if ((format.dwFlags & DDPF_ALPHAPIXELS) &&
        (format.dwRGBBitCount != 32 || format.dwRGBAlphaBitMask != 0xFF000000u))
        return false;
    return format.dwRBitMask == 0xFF0000 && format.dwGBitMask == 0xFF00 && format.dwBBitMask == 0xFF;
}

DDPIXELFORMAT Rgb32PixelFormat() {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 32;
    format.dwRBitMask = 0xFF0000;
    format.dwGBitMask = 0xFF00;
    format.dwBBitMask = 0xFF;
    return format;
}

}  // namespace dvddraw
