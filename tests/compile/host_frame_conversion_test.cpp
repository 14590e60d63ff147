#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "compile/host_frame_conversion.h"

namespace {

// Every pixel distinct, including the tails the sixteen- and four-at-a-time loops leave.
TEST(HostFrameConversion, CopiesBytesZeroToTwoOfEachPixelInOrder) {
    for (size_t pixels : {1, 3, 4, 7, 15, 16, 17, 31, 32, 33, 345600}) {
        std::vector<uint8_t> host(pixels * 4);
        for (size_t i = 0; i < host.size(); ++i) host[i] = uint8_t(i * 31 + 7);
        std::vector<uint8_t> rgb(pixels * 3 + 1, 0xEE);
        ConvertHostPixelsToRgb24(host.data(), rgb.data(), pixels);
        for (size_t p = 0; p < pixels; ++p) {
            ASSERT_EQ(rgb[p * 3], host[p * 4]) << pixels << " pixels, pixel " << p;
            ASSERT_EQ(rgb[p * 3 + 1], host[p * 4 + 1]) << pixels << " pixels, pixel " << p;
            ASSERT_EQ(rgb[p * 3 + 2], host[p * 4 + 2]) << pixels << " pixels, pixel " << p;
        }
        EXPECT_EQ(rgb[pixels * 3], 0xEE) << "wrote past the frame buffer";
    }
}

TEST(HostFrameConversion, TenTwentyThirtyFortyBecomesTenTwentyThirty) {
    const uint8_t host[8] = {10, 20, 30, 40, 10, 20, 30, 40};
    uint8_t rgb[6] = {};
    ConvertHostPixelsToRgb24(host, rgb, 2);
    const uint8_t expected[6] = {10, 20, 30, 10, 20, 30};
    EXPECT_EQ(0, memcmp(rgb, expected, 6));
}

}  // namespace
