// The host's picture from the decoded one: bottom-up rows, nearest neighbour by truncation,
// the fourth byte 0, and nothing written outside the rows' pixel bytes or the host's buffer.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "import/pixel_mapping.h"

namespace {

constexpr uint8_t kMarker = 0xA5;
constexpr int32_t kSW = 720;
constexpr int32_t kSH = 480;

// Every source pixel tells its place: blue = x low byte, green = y low byte, red mixes both.
std::vector<uint8_t> NumberedSource() {
    std::vector<uint8_t> s(size_t(kSW) * kSH * 3);
    for (int32_t y = 0; y < kSH; ++y) {
        for (int32_t x = 0; x < kSW; ++x) {
            uint8_t* p = &s[(size_t(y) * kSW + size_t(x)) * 3];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t((x >> 8) | ((y >> 8) << 2) | 0x80);
        }
    }
    return s;
}

// The source's last byte sits right before a page that cannot be read: a load past the end of
// the picture (a 32-bit load at its last pixel) stops the test with SIGSEGV in every build, not
// only under the sanitizer.
const uint8_t* GuardedSource() {
    static const uint8_t* source = []() -> const uint8_t* {
        const std::vector<uint8_t> numbered = NumberedSource();
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t pages = (numbered.size() + page - 1) / page;
        void* area = mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) return nullptr;
        uint8_t* guard = static_cast<uint8_t*>(area) + pages * page;
        if (mprotect(guard, page, PROT_NONE) != 0) return nullptr;
        uint8_t* start = guard - numbered.size();
        std::memcpy(start, numbered.data(), numbered.size());
        return start;
    }();
    return source;
}

struct Mapped {
    std::vector<uint8_t> buffer;
    HostPicture picture;
};

Mapped MapInto(int32_t w, int32_t h, int32_t rowBytes, size_t bufferBytes, uint32_t declared) {
    const uint8_t* source = GuardedSource();
    Mapped m;
    m.buffer.assign(bufferBytes, kMarker);
    m.picture = HostPicture{m.buffer.data(), w, h, rowBytes, declared};
    EXPECT_NE(source, nullptr) << "no guarded source";
    if (source && HostPictureFits(m.picture)) MapToHostPicture(SourcePicture{source, kSW, kSH}, m.picture);
    return m;
}

// Destination pixel (x, y), counted from the image's top, holds source pixel (sx, sy).
void ExpectPixel(const Mapped& m, int32_t x, int32_t y, int32_t sx, int32_t sy) {
    const uint8_t* p = &m.buffer[size_t(m.picture.height - 1 - y) * size_t(m.picture.rowBytes) + 4 * size_t(x)];
    ASSERT_EQ(p[0], uint8_t(sx)) << "(" << x << ", " << y << ")";
    ASSERT_EQ(p[1], uint8_t(sy)) << "(" << x << ", " << y << ")";
    ASSERT_EQ(p[2], uint8_t((sx >> 8) | ((sy >> 8) << 2) | 0x80)) << "(" << x << ", " << y << ")";
    ASSERT_EQ(p[3], 0) << "(" << x << ", " << y << ")";
}

TEST(PixelMapping, ScalesByTruncationAndStoresTheImageBottomUp) {
    struct Case {
        int32_t w, h;
    };
    for (const Case c : {Case{720, 480}, Case{360, 240}, Case{1440, 960}, Case{100, 77}, Case{1, 1},
                         Case{721, 479}}) {
        const Mapped m = MapInto(c.w, c.h, 4 * c.w, size_t(4) * c.w * c.h, 0);
        for (int32_t y = 0; y < c.h; y += (c.h > 50 ? 7 : 1)) {
            for (int32_t x = 0; x < c.w; x += (c.w > 50 ? 13 : 1)) {
                ExpectPixel(m, x, y, int32_t(int64_t(kSW) * x / c.w), int32_t(int64_t(kSH) * y / c.h));
            }
            ExpectPixel(m, c.w - 1, y, int32_t(int64_t(kSW) * (c.w - 1) / c.w), int32_t(int64_t(kSH) * y / c.h));
        }
        ExpectPixel(m, c.w - 1, c.h - 1, int32_t(int64_t(kSW) * (c.w - 1) / c.w), int32_t(int64_t(kSH) * (c.h - 1) / c.h));
    }
}

TEST(PixelMapping, UnscaledRowsAreTheSourceRowsInReverseOrder) {
    const Mapped m = MapInto(720, 480, 2880, 2880 * 480, 2880 * 480);
    // Row 0 in memory is the source's bottom row; row 479 its top row.
    EXPECT_EQ(m.buffer[1], uint8_t(479));
    EXPECT_EQ(m.buffer[size_t(479) * 2880 + 1], 0);
    ExpectPixel(m, 0, 0, 0, 0);
    ExpectPixel(m, 719, 479, 719, 479);
    ExpectPixel(m, 300, 17, 300, 17);
}

TEST(PixelMapping, BytesBetweenRowsAreLeftAsTheyWere) {
    const int32_t w = 360, h = 240, rowBytes = 4 * w + 24;
    const Mapped m = MapInto(w, h, rowBytes, size_t(rowBytes) * h, 0);
    for (int32_t row = 0; row < h; ++row) {
        for (int32_t i = 4 * w; i < rowBytes; ++i) {
            ASSERT_EQ(m.buffer[size_t(row) * rowBytes + size_t(i)], kMarker) << "row " << row << " byte " << i;
        }
    }
    ExpectPixel(m, 10, 10, 20, 20);
}

TEST(PixelMapping, ADestinationThatCannotHoldThePictureGetsNothing) {
    struct Case {
        const char* what;
        int32_t w, h, rowBytes;
        uint32_t declared;
    };
    const Case cases[] = {
        {"width 0", 0, 480, 2880, 0},
        {"height 0", 720, 0, 2880, 0},
        {"negative width", -720, 480, 2880, 0},
        {"negative height", 720, -480, 2880, 0},
        {"rows shorter than 4 x W", 720, 480, 2876, 0},
        {"negative row bytes", 720, 480, -2880, 0},
        {"H x row bytes beyond the declared size", 720, 480, 2880, 2880 * 480 - 1},
        {"a size that would wrap in 32 bits", 65536, 65536, 262144, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        const Mapped m = MapInto(c.w, c.h, c.rowBytes, 2880 * 480, c.declared);
        EXPECT_FALSE(HostPictureFits(m.picture)) << c.what;
        for (uint8_t b : m.buffer) ASSERT_EQ(b, kMarker) << c.what;
    }
    // An undeclared size (0) is no refusal, and a declared size that fits exactly is none either.
    EXPECT_TRUE(HostPictureFits(HostPicture{reinterpret_cast<uint8_t*>(16), 720, 480, 2880, 0}));
    EXPECT_TRUE(HostPictureFits(HostPicture{reinterpret_cast<uint8_t*>(16), 720, 480, 2880, 2880 * 480}));
    EXPECT_FALSE(HostPictureFits(HostPicture{nullptr, 720, 480, 2880, 0}));
}

}  // namespace
