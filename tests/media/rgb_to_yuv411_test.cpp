// The DV encoder's conversion of RGB rows to 4:1:1: luma and the four pixels' mean chroma
// within one code of the exact BT.601 studio-range values, the same from 3- and 4-byte pixels,
// greys without colour, and every pixel of a row converted whatever the row's length.
#include "platform/media/dvenc/rgb_to_yuv411.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using dvmedia::ConvertRgbRowToYuv411;

struct Converted {
    std::vector<uint8_t> y, cb, cr;
};

// The row (B,G,R per pixel) at the very end of its buffer, so a read past it is one past the
// allocation (which the sanitizer builds catch).
Converted Convert(const std::vector<uint8_t>& bgr, int bytesPerPixel) {
    const int width = int(bgr.size() / 3);
    std::vector<uint8_t> row(size_t(width) * size_t(bytesPerPixel));
    for (int x = 0; x < width; ++x) {
        for (int i = 0; i < 3; ++i) row[size_t(x * bytesPerPixel + i)] = bgr[size_t(x * 3 + i)];
        if (bytesPerPixel == 4) row[size_t(x * 4 + 3)] = uint8_t(x * 37);  // X: anything
    }
    Converted out{std::vector<uint8_t>(size_t(width)), std::vector<uint8_t>(size_t(width / 4)),
                  std::vector<uint8_t>(size_t(width / 4))};
    ConvertRgbRowToYuv411(row.data(), bytesPerPixel, width, out.y.data(), out.cb.data(), out.cr.data());
    return out;
}

double ExactLuma(const uint8_t* bgr) {
    return 16 + 219.0 / 255.0 * (0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0]);
}

// Cb and Cr of the mean of four pixels.
void ExactChroma(const uint8_t* bgr, double* cb, double* cr) {
    double b = 0, g = 0, r = 0;
    for (int i = 0; i < 4; ++i) {
        b += bgr[3 * i] / 4.0;
        g += bgr[3 * i + 1] / 4.0;
        r += bgr[3 * i + 2] / 4.0;
    }
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    *cb = 128 + 224.0 / 255.0 * (b - luma) / (2 * (1 - 0.114));
    *cr = 128 + 224.0 / 255.0 * (r - luma) / (2 * (1 - 0.299));
}

std::vector<uint8_t> RandomRow(int width, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bgr(size_t(width) * 3);
    for (uint8_t& v : bgr) v = uint8_t(random());
    // The corners of the colour cube too.
    const uint8_t corners[8][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                   {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 8 && i < width; ++i) {
        for (int c = 0; c < 3; ++c) bgr[size_t(i * 3 + c)] = corners[i][c];
    }
    return bgr;
}

// Widths that leave the vector path's groups of sixteen short, exact and with groups over.
const int kWidths[] = {4, 8, 12, 16, 20, 28, 32, 36, 44, 48, 720};

class RgbToYuv411Test : public ::testing::TestWithParam<int> {};

TEST_P(RgbToYuv411Test, EveryCodeIsWithinOneOfTheExactConversion) {
    const int width = GetParam();
    const std::vector<uint8_t> bgr = RandomRow(width, unsigned(width));
    for (int bytesPerPixel : {3, 4}) {
        const Converted out = Convert(bgr, bytesPerPixel);
        for (int x = 0; x < width; ++x) {
            ASSERT_LE(std::fabs(out.y[size_t(x)] - ExactLuma(&bgr[size_t(x) * 3])), 1.0)
                << "luma of pixel " << x << " of " << width << ", " << bytesPerPixel << " bytes a pixel";
        }
        for (int g = 0; g < width / 4; ++g) {
            double cb, cr;
            ExactChroma(&bgr[size_t(g) * 12], &cb, &cr);
            ASSERT_LE(std::fabs(out.cb[size_t(g)] - cb), 1.0) << "Cb of group " << g << " of " << width;
            ASSERT_LE(std::fabs(out.cr[size_t(g)] - cr), 1.0) << "Cr of group " << g << " of " << width;
        }
    }
}

TEST_P(RgbToYuv411Test, ThreeAndFourBytePixelsGiveTheSameCodes) {
    const int width = GetParam();
    const std::vector<uint8_t> bgr = RandomRow(width, unsigned(width) + 100);
    const Converted packed = Convert(bgr, 3), padded = Convert(bgr, 4);
    EXPECT_EQ(packed.y, padded.y);
    EXPECT_EQ(packed.cb, padded.cb);
    EXPECT_EQ(packed.cr, padded.cr);
}

TEST_P(RgbToYuv411Test, GreysHaveNoColourAndStudioRangeLuma) {
    const int width = GetParam();
    for (int level : {0, 1, 64, 128, 200, 254, 255}) {
        const std::vector<uint8_t> bgr(size_t(width) * 3, uint8_t(level));
        const Converted out = Convert(bgr, 3);
        const int want = int(std::lround(16 + 219.0 * level / 255.0));
        for (int x = 0; x < width; ++x) ASSERT_EQ(out.y[size_t(x)], want) << "grey " << level << " pixel " << x;
        for (int g = 0; g < width / 4; ++g) {
            ASSERT_EQ(out.cb[size_t(g)], 128) << "grey " << level << " group " << g;
            ASSERT_EQ(out.cr[size_t(g)], 128) << "grey " << level << " group " << g;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, RgbToYuv411Test, ::testing::ValuesIn(kWidths));

}  // namespace
