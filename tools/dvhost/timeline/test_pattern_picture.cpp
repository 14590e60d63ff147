#include "tools/dvhost/timeline/test_pattern_picture.h"

#include <cmath>
#include <cstring>
#include <string>

#include "tools/dvhost/timeline/digit_font.h"

namespace {

struct Bgr {
    uint8_t b, g, r;
};

// 75% bars, left to right: white, yellow, cyan, green, magenta, red, blue.
constexpr Bgr kBars[7] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                          {191, 0, 191},   {0, 0, 191},   {191, 0, 0}};
// Below them, the reverse strip: blue, black, magenta, black, cyan, black, white.
constexpr Bgr kStrip[7] = {{191, 0, 0}, {16, 16, 16}, {191, 0, 191}, {16, 16, 16},
                           {191, 191, 0}, {16, 16, 16}, {191, 191, 191}};
constexpr int kBarsBottom = 320;
constexpr int kStripBottom = 360;
constexpr int kDiscRadius = 36;
constexpr int kDigitScale = 8;

// Byte offset of picture row `y` (0 at the top) in a bottom-up frame.
inline size_t RowOffset(int y) { return size_t(kPictureHeight - 1 - y) * kHostRowBytes; }

inline void Put(uint8_t* bgrx, int x, int y, Bgr c) {
    uint8_t* p = bgrx + RowOffset(y) + size_t(x) * 4;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p[3] = 0xFF;
}

}  // namespace

TestPatternPicture::TestPatternPicture() : background_(size_t(kHostRowBytes) * kPictureHeight) {
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            const int bar = x * 7 / kPictureWidth;
            Bgr c;
            if (y < kBarsBottom) {
                c = kBars[bar];
            } else if (y < kStripBottom) {
                c = kStrip[bar];
            } else {
                const uint8_t v = uint8_t(16 + (219 * x) / (kPictureWidth - 1));
                c = {v, v, v};
            }
            Put(background_.data(), x, y, c);
        }
    }
}

bool TestPatternPicture::Render(int64_t frame, uint8_t* bgrx) {
    std::memcpy(bgrx, background_.data(), background_.size());
    DrawDisc(frame, bgrx);
    DrawFrameNumber(frame, bgrx);
    return true;
}

void TestPatternPicture::DrawDisc(int64_t frame, uint8_t* bgrx) const {
    // Back and forth across the bars, 6 pixels a frame, bobbing once every 90 frames.
    const int travel = kPictureWidth - 2 * kDiscRadius;
    const int64_t step = (frame * 6) % (2 * travel);
    const int cx = kDiscRadius + int(step < travel ? step : 2 * travel - step);
    const double phase = double(frame % 90) * (2.0 * M_PI / 90.0);
    const int cy = 200 + int(std::lround(60.0 * std::sin(phase)));
    const Bgr color = {32, 235, 235};
    for (int dy = -kDiscRadius; dy <= kDiscRadius; ++dy) {
        const int y = cy + dy;
        if (y < 0 || y >= kPictureHeight) continue;
        const int half = int(std::sqrt(double(kDiscRadius * kDiscRadius - dy * dy)));
        for (int x = cx - half; x <= cx + half; ++x) {
            if (x >= 0 && x < kPictureWidth) Put(bgrx, x, y, color);
        }
    }
}

void TestPatternPicture::DrawFrameNumber(int64_t frame, uint8_t* bgrx) const {
    const std::string digits = std::to_string(frame < 0 ? 0 : frame);
    const int cell = (kDigitColumns + 1) * kDigitScale;
    const int width = int(digits.size()) * cell + kDigitScale;
    const int height = (kDigitRows + 2) * kDigitScale;
    const int left = (kPictureWidth - width) / 2;
    const int top = 24;
    const Bgr black = {0, 0, 0};
    const Bgr white = {235, 235, 235};
    for (int y = top; y < top + height && y < kPictureHeight; ++y) {
        for (int x = left < 0 ? 0 : left; x < left + width && x < kPictureWidth; ++x) {
            Put(bgrx, x, y, black);
        }
    }
    for (size_t i = 0; i < digits.size(); ++i) {
        const int digit = digits[i] - '0';
        const int x0 = left + kDigitScale + int(i) * cell;
        for (int row = 0; row < kDigitRows; ++row) {
            const uint8_t bits = DigitRow(digit, row);
            for (int col = 0; col < kDigitColumns; ++col) {
                if (!(bits & (0x10 >> col))) continue;
                for (int sy = 0; sy < kDigitScale; ++sy) {
                    const int y = top + kDigitScale + row * kDigitScale + sy;
                    for (int sx = 0; sx < kDigitScale; ++sx) {
                        const int x = x0 + col * kDigitScale + sx;
                        if (x >= 0 && x < kPictureWidth && y < kPictureHeight) Put(bgrx, x, y, white);
                    }
                }
            }
        }
    }
}
