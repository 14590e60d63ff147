#include "compile/host_frame_conversion.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <tmmintrin.h>
#define DV_HAVE_SSSE3_PATH 1
#endif

namespace {

// Little-endian words: a host pixel B G R X reads as 0xXXRRGGBB.
inline uint32_t LoadWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void ConvertPortable(const uint8_t* hostPixels, uint8_t* rgb24, size_t pixelCount) {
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

#ifdef DV_HAVE_SSSE3_PATH
// Sixteen pixels (64 bytes) become exactly three 16-byte stores (48 bytes): each group of four
// is packed to 12 bytes by one byte shuffle, and the four groups are joined by byte shifts, so
// nothing is written past the pixels converted.
__attribute__((target("ssse3"))) void ConvertSsse3(const uint8_t* hostPixels, uint8_t* rgb24,
                                                   size_t pixelCount) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t i = 0;
    for (; i + 16 <= pixelCount; i += 16) {
        const auto* in = reinterpret_cast<const __m128i*>(hostPixels);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), pack);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), pack);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), pack);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), pack);
        auto* out = reinterpret_cast<__m128i*>(rgb24);
        _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
        hostPixels += 64;
        rgb24 += 48;
    }
    ConvertPortable(hostPixels, rgb24, pixelCount - i);
}

bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

}  // namespace

void ConvertHostPixelsToRgb24(const uint8_t* hostPixels, uint8_t* rgb24, size_t pixelCount) {
#ifdef DV_HAVE_SSSE3_PATH
    if (HaveSsse3()) return ConvertSsse3(hostPixels, rgb24, pixelCount);
#endif
    ConvertPortable(hostPixels, rgb24, pixelCount);
}
