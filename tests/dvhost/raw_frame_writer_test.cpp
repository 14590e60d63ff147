// The import's raw writer: frames come out top row first and opaque, and every buffer it hands
// back is all zero, which the import loop relies on to skip clearing before the next request
// (a frame the importer leaves untouched must come out black, never as an earlier picture).
#include "tools/dvhost/import/raw_frame_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t kWidth = 6;
constexpr int32_t kHeight = 4;
constexpr size_t kRowBytes = size_t(kWidth) * 4;
constexpr size_t kFrameBytes = kRowBytes * kHeight;

// Frame `n`, bottom-up as the host holds it, alpha left at 0 as an importer may leave it.
std::vector<uint8_t> BottomUpFrame(int n) {
    std::vector<uint8_t> frame(kFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 4 == 3 ? 0 : uint8_t(n * 40 + i);
    return frame;
}

std::vector<uint8_t> TopDownOpaque(const std::vector<uint8_t>& bottomUp) {
    std::vector<uint8_t> out;
    for (int32_t y = kHeight - 1; y >= 0; --y) {
        const auto row = bottomUp.begin() + ptrdiff_t(size_t(y) * kRowBytes);
        out.insert(out.end(), row, row + ptrdiff_t(kRowBytes));
    }
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 0xFF;
    return out;
}

TEST(RawFrameWriter, WritesFramesTopDownAndHandsBackOnlyClearedBuffers) {
    dvtest::TempDir dir;
    const std::string path = dir.File("frames.bgra");
    OutputStream output;
    ASSERT_TRUE(output.Open(path));
    std::vector<uint8_t> expected;
    int pushed = 0, handedBack = 0;
    {
        // A buffer comes back once its write is done: push until a few have (the writer's
        // pace is the scheduler's).
        RawFrameWriter writer(&output, kWidth, kHeight);
        for (; handedBack < 4 && pushed < 1000; ++pushed) {
            std::vector<uint8_t> frame = BottomUpFrame(pushed % 6);
            const std::vector<uint8_t> topDown = TopDownOpaque(frame);
            expected.insert(expected.end(), topDown.begin(), topDown.end());
            ASSERT_TRUE(writer.Push(&frame));
            if (frame.empty()) continue;
            ++handedBack;
            ASSERT_EQ(frame.size(), kFrameBytes) << "frame " << pushed;
            EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0; }))
                << "the buffer handed back after frame " << pushed << " still holds a picture";
        }
        ASSERT_TRUE(writer.Finish());
        EXPECT_EQ(writer.FramesWritten(), pushed);
    }
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(handedBack, 4) << "the writer never handed buffers back; the loop would clear every frame";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == expected);
}

}  // namespace
