#include "compile/host_frame_conversion.h"

#include <cstring>

namespace {

// Little-endian words: a host pixel B G R X reads as 0xXXRRGGBB.
inline uint32_t LoadWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

void ConvertHostPixelsToRgb24(const uint8_t* hostPixels, uint8_t* rgb24, size_t pixelCount) {
    size_t i = 0;
    // Four pixels (16 bytes) become three words (12 bytes).
    for (; i + 4 <= pixelCount; i += 4) {
        const uint32_t p0 = LoadWord(hostPixels);
        const uint32_t p1 = LoadWord(hostPixels + 4);
        const uint32_t p2 = LoadWord(hostPixels + 8);
        const uint32_t p3 = LoadWord(hostPixels + 12);
        StoreWord(rgb24, (p0 & 0x00FFFFFFu) | (p1 << 24));
        StoreWord(rgb24 + 4, ((p1 >> 8) & 0x0000FFFFu) | (p2 << 16));
        StoreWord(rgb24 + 8, ((p2 >> 16) & 0x000000FFu) | (p3 << 8));
        hostPixels += 16;
        rgb24 += 12;
    }
    for (; i < pixelCount; ++i) {
        rgb24[0] = hostPixels[0];
        rgb24[1] = hostPixels[1];
        rgb24[2] = hostPixels[2];
        hostPixels += 4;
        rgb24 += 3;
    }
}
