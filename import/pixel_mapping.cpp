#include "import/pixel_mapping.h"

#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <tmmintrin.h>
#define DV_HAVE_SSSE3_PATH 1
#endif

namespace {

inline void PutPixel(uint8_t* out, const uint8_t* bgr) {
    out[0] = bgr[0];
    out[1] = bgr[1];
    out[2] = bgr[2];
    out[3] = 0;
}

// The same through one 32-bit load, which takes the next pixel's first byte along: only for a
// source pixel that is not the buffer's last.
inline void PutPixelWide(uint8_t* out, const uint8_t* bgr) {
    uint32_t v;
    std::memcpy(&v, bgr, 4);
    v &= 0x00FFFFFFu;  // little-endian: blue, green, red, then 0
    std::memcpy(out, &v, 4);
}

// Four pixels from twelve bytes: three 32-bit loads, four stores, the fourth bytes 0.
inline void PutFourPixels(uint8_t* out, const uint8_t* bgr) {
    uint32_t a, b, c;
    std::memcpy(&a, bgr, 4);
    std::memcpy(&b, bgr + 4, 4);
    std::memcpy(&c, bgr + 8, 4);
    const uint32_t p[4] = {a & 0x00FFFFFFu, (a >> 24) | ((b & 0xFFFFu) << 8), (b >> 16) | ((c & 0xFFu) << 16),
                           c >> 8};
    std::memcpy(out, p, sizeof p);
}

// An unscaled row: source pixels one after another, from `x` on.
inline void PutPackedRowFrom(uint8_t* out, const uint8_t* in, int32_t width, int32_t x) {
    for (; x + 4 <= width; x += 4) PutFourPixels(out + 4 * x, in + 3 * x);
    for (; x < width; ++x) PutPixel(out + 4 * x, in + 3 * x);
}

#ifdef DV_HAVE_SSSE3_PATH
// Sixteen pixels at a time, four from each 16-byte load by one byte shuffle (the fourth bytes
// 0). The loads take 16 bytes where four pixels hold 12: the row's last pixels, whose loads
// would reach past it, are left to the plain path.
__attribute__((target("ssse3"))) void PutPackedRowSsse3(uint8_t* out, const uint8_t* in, int32_t width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int32_t x = 0;
    for (; x + 16 <= width && 3 * (x + 12) + 16 <= 3 * width; x += 16) {
        const uint8_t* from = in + 3 * x;
        auto* to = reinterpret_cast<__m128i*>(out + 4 * x);
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12 * i));
            _mm_storeu_si128(to + i, _mm_shuffle_epi8(v, spread));
        }
    }
    PutPackedRowFrom(out, in, width, x);
}

bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

inline void PutPackedRow(uint8_t* out, const uint8_t* in, int32_t width) {
#ifdef DV_HAVE_SSSE3_PATH
    if (HaveSsse3()) return PutPackedRowSsse3(out, in, width);
#endif
    PutPackedRowFrom(out, in, width, 0);
}

// One destination row from source pixels `in + offsetOf(x)`. The destination columns from
// `lastColumnFrom` on take the source row's last pixel, copied byte by byte: in the source's
// last row a 32-bit load there would read past the buffer.
template <class OffsetOf>
inline void PutRow(uint8_t* out, const uint8_t* in, int32_t width, int32_t lastColumnFrom, OffsetOf offsetOf) {
    int32_t x = 0;
    for (; x < lastColumnFrom; ++x) PutPixelWide(out + 4 * x, in + offsetOf(x));
    for (; x < width; ++x) PutPixel(out + 4 * x, in + offsetOf(x));
}

// Row y of the image lies at row H - 1 - y of the buffer.
inline uint8_t* RowOf(const HostPicture& d, int32_t y) {
    return d.pixels + int64_t(d.height - 1 - y) * d.rowBytes;
}

}  // namespace

bool HostPictureFits(const HostPicture& d) {
    if (!d.pixels || d.width <= 0 || d.height <= 0) return false;
    if (int64_t(d.rowBytes) < int64_t(d.width) * 4) return false;
    if (d.bufferBytes != 0 && int64_t(d.height) * d.rowBytes > int64_t(d.bufferBytes)) return false;
    return true;
}

void MapToHostPicture(const SourcePicture& s, const HostPicture& d) {
    if (d.width == s.width) {
        // The host's rows in the order they lie in its buffer, bottom row first: a picture's
        // worth of writes streams through the cache best at rising addresses (half the time
        // of the top row first).
        for (int32_t y = d.height - 1; y >= 0; --y) {
            const uint8_t* in = s.bgr + (int64_t(s.height) * y / d.height) * s.width * 3;
            PutPackedRow(RowOf(d, y), in, d.width);
        }
        return;
    }
    // The source column of every destination column, worked out once for all rows.
    std::vector<int32_t> columnOffset(size_t(d.width));
    int32_t lastColumnFrom = d.width;
    for (int32_t x = d.width - 1; x >= 0; --x) {
        const int32_t column = int32_t(int64_t(s.width) * x / d.width);
        columnOffset[size_t(x)] = column * 3;
        if (column == s.width - 1) lastColumnFrom = x;
    }
    for (int32_t y = d.height - 1; y >= 0; --y) {
        const uint8_t* in = s.bgr + (int64_t(s.height) * y / d.height) * s.width * 3;
        PutRow(RowOf(d, y), in, d.width, lastColumnFrom, [&](int32_t x) { return columnOffset[size_t(x)]; });
    }
}
