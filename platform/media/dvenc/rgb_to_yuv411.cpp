#include "platform/media/dvenc/rgb_to_yuv411.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dvmedia {
namespace {

constexpr int kLumaBits = 15;
// Chroma is taken of the sum of four pixels: two bits more to shift away.
constexpr int kChromaBits = kLumaBits + 2;

constexpr double kRed = 0.299, kBlue = 0.114, kGreen = 1.0 - kRed - kBlue;
constexpr double kLumaScale = 219.0 / 255.0, kChromaScale = 224.0 / 255.0;

int16_t Fixed(double value) { return int16_t(std::lround(value * (1 << kLumaBits))); }

// Per B, G, R byte. Each chroma's green takes what its other two leave, so a grey's chroma
// sums to nothing.
struct Coefficients {
    int16_t yb, yg, yr;
    int16_t cbb, cbg, cbr;
    int16_t crb, crg, crr;
};

Coefficients Make() {
    Coefficients c{};
    c.yb = Fixed(kBlue * kLumaScale);
    c.yg = Fixed(kGreen * kLumaScale);
    c.yr = Fixed(kRed * kLumaScale);
    c.cbb = Fixed(0.5 * kChromaScale);
    c.cbr = Fixed(-kRed / (2 * (1 - kBlue)) * kChromaScale);
    c.cbg = int16_t(-c.cbb - c.cbr);
    c.crr = Fixed(0.5 * kChromaScale);
    c.crb = Fixed(-kBlue / (2 * (1 - kRed)) * kChromaScale);
    c.crg = int16_t(-c.crr - c.crb);
    return c;
}

const Coefficients& TheCoefficients() {
    static const Coefficients c = Make();
    return c;
}

constexpr int32_t kLumaBias = (16 << kLumaBits) + (1 << (kLumaBits - 1));
constexpr int32_t kChromaBias = (128 << kChromaBits) + (1 << (kChromaBits - 1));

uint8_t Clamped(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// Four pixels the plain way, the same sums as the vector path.
void ConvertGroup(const Coefficients& k, const uint8_t* rgb, int bytesPerPixel, uint8_t* y, uint8_t* cb,
                  uint8_t* cr) {
    int32_t b = 0, g = 0, r = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = rgb + i * bytesPerPixel;
        y[i] = Clamped((k.yb * p[0] + k.yg * p[1] + k.yr * p[2] + kLumaBias) >> kLumaBits);
        b += p[0];
        g += p[1];
        r += p[2];
    }
    *cb = Clamped((k.cbb * b + k.cbg * g + k.cbr * r + kChromaBias) >> kChromaBits);
    *cr = Clamped((k.crb * b + k.crg * g + k.crr * r + kChromaBias) >> kChromaBits);
}

#if defined(__SSE2__)

// The four pixels of a group as B,G,R,X bytes (X whatever it was: its coefficients are 0).
inline __m128i LoadGroup(const uint8_t* rgb, int bytesPerPixel) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
    if (bytesPerPixel == 4) return v;
    const __m128i p01 = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    return _mm_unpacklo_epi64(p01, p23);
}

// 32-bit lanes a0+a1, a2+a3, b0+b1, b2+b3.
inline __m128i PairSums(__m128i a, __m128i b) {
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_add_epi32(even, odd);
}

struct VectorCoefficients {
    __m128i luma, chroma;
    explicit VectorCoefficients(const Coefficients& k)
        : luma(_mm_setr_epi16(k.yb, k.yg, k.yr, 0, k.yb, k.yg, k.yr, 0)),
          chroma(_mm_setr_epi16(k.cbb, k.cbg, k.cbr, 0, k.crb, k.crg, k.crr, 0)) {}
};

// One group: its four lumas (32-bit, biased, not yet shifted) and its Cb, Cr sums in lanes 0
// and 2 of `chroma`.
inline void GroupSums(const VectorCoefficients& k, __m128i group, __m128i* luma, __m128i* chroma) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i p01 = _mm_unpacklo_epi8(group, zero);
    const __m128i p23 = _mm_unpackhi_epi8(group, zero);
    *luma = PairSums(_mm_madd_epi16(p01, k.luma), _mm_madd_epi16(p23, k.luma));
    __m128i sum = _mm_add_epi16(p01, p23);
    sum = _mm_add_epi16(sum, _mm_unpackhi_epi64(sum, sum));  // B, G, R, X of all four
    const __m128i both = _mm_madd_epi16(_mm_unpacklo_epi64(sum, sum), k.chroma);
    *chroma = _mm_add_epi32(both, _mm_shuffle_epi32(both, _MM_SHUFFLE(2, 3, 0, 1)));
}

// Sixteen pixels from `rgb`, whose groups' 16-byte loads must all lie inside the row.
inline void ConvertSixteen(const VectorCoefficients& k, const uint8_t* rgb, int bytesPerPixel, uint8_t* y,
                           uint8_t* cb, uint8_t* cr) {
    const __m128i lumaBias = _mm_set1_epi32(kLumaBias);
    const __m128i chromaBias = _mm_set1_epi32(kChromaBias);
    __m128i luma[4], chroma[4];
    for (int g = 0; g < 4; ++g) {
        GroupSums(k, LoadGroup(rgb + g * 4 * bytesPerPixel, bytesPerPixel), &luma[g], &chroma[g]);
        luma[g] = _mm_srai_epi32(_mm_add_epi32(luma[g], lumaBias), kLumaBits);
        chroma[g] = _mm_srai_epi32(_mm_add_epi32(chroma[g], chromaBias), kChromaBits);
    }
    const __m128i lumaWords = _mm_packs_epi32(luma[0], luma[1]);
    const __m128i lumaWords2 = _mm_packs_epi32(luma[2], luma[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y), _mm_packus_epi16(lumaWords, lumaWords2));
    // Lanes 0 and 2 of each: Cb, Cr. Gathered as Cb0 Cr0 Cb1 Cr1 ... then split.
    const __m128i c01 = _mm_packs_epi32(_mm_shuffle_epi32(chroma[0], _MM_SHUFFLE(3, 1, 2, 0)),
                                        _mm_shuffle_epi32(chroma[1], _MM_SHUFFLE(3, 1, 2, 0)));
    const __m128i c23 = _mm_packs_epi32(_mm_shuffle_epi32(chroma[2], _MM_SHUFFLE(3, 1, 2, 0)),
                                        _mm_shuffle_epi32(chroma[3], _MM_SHUFFLE(3, 1, 2, 0)));
    // Words: Cb0 Cr0 x x Cb1 Cr1 x x | Cb2 Cr2 x x Cb3 Cr3 x x
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(c01, c23));
    for (int g = 0; g < 4; ++g) {
        cb[g] = bytes[4 * g];
        cr[g] = bytes[4 * g + 1];
    }
}

#endif

}  // namespace

void ConvertRgbRowToYuv411(const uint8_t* rgb, int bytesPerPixel, int width, uint8_t* y, uint8_t* cb,
                           uint8_t* cr) {
    const Coefficients& k = TheCoefficients();
    int x = 0;
#if defined(__SSE2__)
    const VectorCoefficients vk(k);
    const int rowBytes = width * bytesPerPixel;
    // A group's load takes 16 bytes: for 3-byte pixels, four more than the group holds.
    const auto inside = [&](int from) { return (from + 12) * bytesPerPixel + 16 <= rowBytes; };
    for (; x + 16 <= width && inside(x); x += 16) {
        ConvertSixteen(vk, rgb + x * bytesPerPixel, bytesPerPixel, y + x, cb + x / 4, cr + x / 4);
    }
    if (x + 16 <= width) {
        // The row's end, from a copy with room after it.
        alignas(16) uint8_t copy[16 * 4 + 16] = {};
        std::memcpy(copy, rgb + x * bytesPerPixel, size_t(16 * bytesPerPixel));
        ConvertSixteen(vk, copy, bytesPerPixel, y + x, cb + x / 4, cr + x / 4);
        x += 16;
    }
#endif
    for (; x + 4 <= width; x += 4) ConvertGroup(k, rgb + x * bytesPerPixel, bytesPerPixel, y + x, cb + x / 4, cr + x / 4);
}

}  // namespace dvmedia
