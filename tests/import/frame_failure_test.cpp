// The frame request when the platform fails it: what the host's buffer holds afterwards. A
// surface that cannot be made, a buffer that cannot be had or a surface that cannot be locked
// leave the buffer as it was; a failed update delivers the new surface as it was made. The
// request answers the same in every case and gives back everything it obtained.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "host/importer_records.h"
#include "import/dv_file_record.h"
#include "import/frame_import.h"
#include "tests/import/staged_video_stream.h"

namespace {

constexpr uint8_t kMarker = 0xA5;
constexpr int32_t kRowGap = 8;

struct Delivered {
    std::vector<uint8_t> buffer;
    int32_t width, height, rowBytes;
    const uint8_t* Pixel(int32_t x, int32_t y) const {  // y counted from the image's top
        return &buffer[size_t(height - 1 - y) * size_t(rowBytes) + 4 * size_t(x)];
    }
};

Delivered RequestFrame(StagedVideoStream& stage, int32_t width, int32_t height) {
    Delivered d{{}, width, height, 4 * width + kRowGap};
    d.buffer.assign(size_t(d.rowBytes) * size_t(height), kMarker);
    DvFileRecord file{stage.Stream(), nullptr, 720, 480, 128000};
    host::FrameRequestRecord request;
    std::memset(&request, 0, sizeof request);
    request.width = width;
    request.height = height;
    request.rowBytes = d.rowBytes;
    request.pixels = d.buffer.data();
    request.position = 500;
    ImportFrame(file, request);
    file.multiMediaStream->Release();
    return d;
}

bool Untouched(const Delivered& d) {
    for (uint8_t b : d.buffer) {
        if (b != kMarker) return false;
    }
    return true;
}

// Every pixel of every row is `pixel(x, y)`, the row gaps keep the marker.
template <class PixelOf>
void ExpectPicture(const Delivered& d, PixelOf pixelOf) {
    for (int32_t y = 0; y < d.height; ++y) {
        for (int32_t x = 0; x < d.width; ++x) {
            const std::array<uint8_t, 4> want = pixelOf(x, y);
            ASSERT_EQ(std::memcmp(d.Pixel(x, y), want.data(), 4), 0) << "(" << x << ", " << y << ")";
        }
        const uint8_t* gap = d.Pixel(d.width, y);
        for (int32_t i = 0; i < kRowGap; ++i) ASSERT_EQ(gap[i], kMarker) << "row " << y;
    }
}

std::array<uint8_t, 4> Drawn(int32_t sx, int32_t sy) {
    const std::array<uint8_t, 3> p = StagedVideoStream::DrawnPixel(sx, sy);
    return {p[0], p[1], p[2], 0};
}

TEST(FrameRequestFailure, WhatEachFailureLeavesInTheHostsBuffer) {
    enum class Want { kPicture, kUntouched, kNewSurface };
    struct Case {
        const char* what;
        VideoStage stage;
        bool failBuffer;
        Want want;
        int updates;
    } cases[] = {
        {"nothing fails", {}, false, Want::kPicture, 1},
        {"the surface cannot be created", {true, false, false}, false, Want::kUntouched, 0},
        {"the buffer cannot be allocated", {}, true, Want::kUntouched, 0},
        {"the surface cannot be locked", {false, true, false}, false, Want::kUntouched, 1},
        {"the update fails", {false, false, true}, false, Want::kNewSurface, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& size : {std::pair<int32_t, int32_t>{720, 480}, {360, 240}}) {
            StagedVideoStream stage;
            stage.Stage() = c.stage;
            std::unique_ptr<ScopedFailingGlobalAlloc> noMemory;
            if (c.failBuffer) noMemory = std::make_unique<ScopedFailingGlobalAlloc>();
            const Delivered d = RequestFrame(stage, size.first, size.second);
            noMemory.reset();
            EXPECT_EQ(stage.Updates(), c.updates);
            EXPECT_EQ(stage.ObjectsAlive(), 0) << "the request keeps what it obtained";
            const int32_t scale = 720 / size.first;
            switch (c.want) {
            case Want::kUntouched:
                EXPECT_TRUE(Untouched(d));
                break;
            case Want::kPicture:
                ExpectPicture(d, [&](int32_t x, int32_t y) { return Drawn(x * scale, y * scale); });
                break;
            case Want::kNewSurface:
                ExpectPicture(d, [](int32_t, int32_t) {
                    const uint8_t b = StagedVideoStream::kNewSurfaceByte;
                    return std::array<uint8_t, 4>{b, b, b, 0};
                });
                break;
            }
        }
    }
}

}  // namespace
