// The movie timeline's conversion of 4:4:4 rows to the host's BGRA: every pixel within one
// code of the exact conversion, colours the picture cannot show clipped rather than wrapped,
// and the same pixel whichever place in a row it has.
#include "tools/dvhost/timeline/yuv_to_bgra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Red from Cr, blue from Cb, green from Cb, green from Cr, 16.16, studio-range chroma.
struct Matrix {
    const char* name;
    int coefficients[4];
};
constexpr Matrix kMatrices[] = {
    {"BT.601", {104597, 132201, 25675, 53279}},
    {"BT.709", {117489, 138438, 13975, 34925}},
    {"BT.2020", {110013, 140363, 12277, 42626}},
};

struct Case {
    Matrix matrix;
    bool fullRange;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Matrix& m : kMatrices) {
        cases.push_back({m, false});
        cases.push_back({m, true});
    }
    return cases;
}

// The conversion in real numbers, clipped to the codes.
void Exact(const Case& c, int y, int cb, int cr, double bgr[3]) {
    const double luma = c.fullRange ? y : (y - 16) * 255.0 / 219.0;
    const double scale = (c.fullRange ? 224.0 / 255.0 : 1.0) / 65536.0;
    const double u = (cb - 128) * scale, v = (cr - 128) * scale;
    const int* k = c.matrix.coefficients;
    bgr[0] = luma + k[1] * u;
    bgr[1] = luma - k[2] * u - k[3] * v;
    bgr[2] = luma + k[0] * v;
    for (int i = 0; i < 3; ++i) bgr[i] = std::clamp(bgr[i], 0.0, 255.0);
}

class YuvToBgraTest : public ::testing::TestWithParam<Case> {};

TEST_P(YuvToBgraTest, EveryPixelIsWithinOneCodeOfTheExactColourAndOpaque) {
    const Case c = GetParam();
    const YuvToBgra converter(c.matrix.coefficients, c.fullRange);
    // Every luma code against chroma from all over its range, out of gamut included.
    std::mt19937 random(7);
    constexpr int kWidth = 256;
    std::vector<uint8_t> y(kWidth), cb(kWidth), cr(kWidth), bgra(size_t(kWidth) * 4);
    for (int row = 0; row < 64; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            y[size_t(x)] = uint8_t(x);
            cb[size_t(x)] = uint8_t(random());
            cr[size_t(x)] = uint8_t(random());
        }
        converter.ConvertRow(y.data(), cb.data(), cr.data(), kWidth, bgra.data());
        for (int x = 0; x < kWidth; ++x) {
            double want[3];
            Exact(c, y[size_t(x)], cb[size_t(x)], cr[size_t(x)], want);
            const uint8_t* got = &bgra[size_t(x) * 4];
            for (int i = 0; i < 3; ++i) {
                ASSERT_LE(std::fabs(got[i] - want[i]), 1.0)
                    << c.matrix.name << " channel " << i << " of Y " << int(y[size_t(x)]) << " Cb "
                    << int(cb[size_t(x)]) << " Cr " << int(cr[size_t(x)]);
            }
            ASSERT_EQ(got[3], 255);
        }
    }
}

TEST_P(YuvToBgraTest, APixelConvertsAloneAsInAnyPlaceOfARow) {
    const Case c = GetParam();
    const YuvToBgra converter(c.matrix.coefficients, c.fullRange);
    // Rows of every length up to two vector steps and past: the pixels the vector path takes
    // and the few after it that it leaves.
    std::mt19937 random(11);
    for (int width = 1; width <= 19; ++width) {
        const size_t n = size_t(width);
        std::vector<uint8_t> y(n), cb(n), cr(n);
        for (int x = 0; x < width; ++x) {
            y[size_t(x)] = uint8_t(random());
            cb[size_t(x)] = uint8_t(random());
            cr[size_t(x)] = uint8_t(random());
        }
        std::vector<uint8_t> row(size_t(width) * 4 + 4, 0xAB);
        converter.ConvertRow(y.data(), cb.data(), cr.data(), width, row.data());
        for (int x = 0; x < width; ++x) {
            uint8_t alone[4];
            converter.ConvertPixel(y[size_t(x)], cb[size_t(x)], cr[size_t(x)], alone);
            ASSERT_EQ(std::vector<uint8_t>(alone, alone + 4),
                      std::vector<uint8_t>(row.begin() + 4 * x, row.begin() + 4 * x + 4))
                << "pixel " << x << " of " << width;
        }
        EXPECT_EQ(row[size_t(width) * 4], 0xAB) << "nothing written past the row of " << width;
    }
}

TEST(YuvToBgra, StudioRangeExtremesClipAndBlackAndWhiteAreExact) {
    const YuvToBgra bt601(kMatrices[0].coefficients, false);
    struct Pixel {
        int y, cb, cr;
        uint8_t b, g, r;
    };
    const Pixel pixels[] = {
        {16, 128, 128, 0, 0, 0},       {235, 128, 128, 255, 255, 255}, {0, 128, 128, 0, 0, 0},
        {255, 128, 128, 255, 255, 255}, {235, 255, 255, 255, 102, 255}, {16, 0, 0, 0, 154, 0},
    };
    for (const Pixel& p : pixels) {
        uint8_t got[4];
        bt601.ConvertPixel(p.y, p.cb, p.cr, got);
        EXPECT_NEAR(got[0], p.b, 1) << "Y " << p.y << " Cb " << p.cb << " Cr " << p.cr;
        EXPECT_NEAR(got[1], p.g, 1) << "Y " << p.y << " Cb " << p.cb << " Cr " << p.cr;
        EXPECT_NEAR(got[2], p.r, 1) << "Y " << p.y << " Cb " << p.cb << " Cr " << p.cr;
    }
}

INSTANTIATE_TEST_SUITE_P(Matrices, YuvToBgraTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.matrix.name;
                             name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
                             return name + (info.param.fullRange ? "Full" : "Studio");
                         });

}  // namespace
