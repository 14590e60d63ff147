#include "tools/dvhost/timeline/yuv_to_bgra.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kFractionBits = 13;
constexpr int kHalf = 1 << (kFractionBits - 1);

// 16.16 to the converter's fixed point; full-range chroma spans 255 codes where the tables'
// studio-range chroma spans 224.
int16_t Fixed(double value) { return int16_t(std::lround(value * (1 << kFractionBits))); }

uint8_t Clamped(int value) { return uint8_t(std::clamp(value, 0, 255)); }

}  // namespace

YuvToBgra::YuvToBgra(const int* coefficients, bool fullRange) {
    const double chroma = fullRange ? 224.0 / 255.0 : 1.0;
    lumaOffset_ = fullRange ? 0 : 16;
    luma_ = Fixed(fullRange ? 1.0 : 255.0 / 219.0);
    redFromCr_ = Fixed(coefficients[0] / 65536.0 * chroma);
    blueFromCb_ = Fixed(coefficients[1] / 65536.0 * chroma);
    greenFromCb_ = Fixed(coefficients[2] / 65536.0 * chroma);
    greenFromCr_ = Fixed(coefficients[3] / 65536.0 * chroma);
}

void YuvToBgra::ConvertPixel(int y, int cb, int cr, uint8_t* bgra) const {
    const int l = luma_ * (y - lumaOffset_);
    cb -= 128;
    cr -= 128;
    bgra[0] = Clamped((l + blueFromCb_ * cb + kHalf) >> kFractionBits);
    bgra[1] = Clamped((l - greenFromCb_ * cb - greenFromCr_ * cr + kHalf) >> kFractionBits);
    bgra[2] = Clamped((l + redFromCr_ * cr + kHalf) >> kFractionBits);
    bgra[3] = 255;
}

void YuvToBgra::ConvertRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width,
                           uint8_t* bgra) const {
    int x = 0;
#if defined(__SSE2__)
    // Eight pixels at a time: each channel is a sum of two products per pixel, which one
    // multiply-add of interleaved 16-bit pairs makes exactly as the scalar path does.
    const __m128i zero = _mm_setzero_si128();
    const __m128i lumaOffset = _mm_set1_epi16(lumaOffset_);
    const __m128i chromaOffset = _mm_set1_epi16(128);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i half = _mm_set1_epi32(kHalf);
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    const auto pair = [](int16_t a, int16_t b) {
        return _mm_set1_epi32(int32_t(uint32_t(uint16_t(a)) | (uint32_t(uint16_t(b)) << 16)));
    };
    const __m128i red = pair(luma_, redFromCr_);
    const __m128i blue = pair(luma_, blueFromCb_);
    const __m128i greenY = pair(luma_, int16_t(-greenFromCb_));
    const __m128i greenCr = pair(int16_t(-greenFromCr_), kHalf);
    const auto channel = [](__m128i lo, __m128i hi) {
        return _mm_packs_epi32(_mm_srai_epi32(lo, kFractionBits), _mm_srai_epi32(hi, kFractionBits));
    };
    for (; x + 8 <= width; x += 8) {
        const auto load = [&](const uint8_t* p) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + x)), zero);
        };
        const __m128i l = _mm_sub_epi16(load(y), lumaOffset);
        const __m128i u = _mm_sub_epi16(load(cb), chromaOffset);
        const __m128i v = _mm_sub_epi16(load(cr), chromaOffset);
        const __m128i lvLo = _mm_unpacklo_epi16(l, v), lvHi = _mm_unpackhi_epi16(l, v);
        const __m128i luLo = _mm_unpacklo_epi16(l, u), luHi = _mm_unpackhi_epi16(l, u);
        const __m128i v1Lo = _mm_unpacklo_epi16(v, one), v1Hi = _mm_unpackhi_epi16(v, one);
        const __m128i r = channel(_mm_add_epi32(_mm_madd_epi16(lvLo, red), half),
                                  _mm_add_epi32(_mm_madd_epi16(lvHi, red), half));
        const __m128i b = channel(_mm_add_epi32(_mm_madd_epi16(luLo, blue), half),
                                  _mm_add_epi32(_mm_madd_epi16(luHi, blue), half));
        const __m128i g = channel(_mm_add_epi32(_mm_madd_epi16(luLo, greenY), _mm_madd_epi16(v1Lo, greenCr)),
                                  _mm_add_epi32(_mm_madd_epi16(luHi, greenY), _mm_madd_epi16(v1Hi, greenCr)));
        // Saturated to bytes, then B G R A in memory.
        const __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g));
        const __m128i ra = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), opaque);
        auto* out = reinterpret_cast<__m128i*>(bgra + 4 * x);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bg, ra));
    }
#endif
    for (; x < width; ++x) ConvertPixel(y[x], cb[x], cr[x], bgra + 4 * x);
}
