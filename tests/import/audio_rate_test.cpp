// The bytes per second of a separate sound stream, as the writers of DV AVI files store them.
#include <gtest/gtest.h>

#include "import/file_probe.h"

namespace {

TEST(AudioRate, EveryWritersHeaderGivesTheTrueRate) {
    struct Case {
        const char* writer;
        uint32_t rate, scale, sampleSize;
        int32_t expected;
    };
    const Case cases[] = {
        {"rate in samples, scale 1 (ffmpeg, ours), 32 kHz", 32000, 1, 4, 128000},
        {"rate in samples, scale 1, 48 kHz", 48000, 1, 4, 192000},
        {"rate in bytes, scale = block (dvgrab)", 192000, 4, 4, 192000},
        {"rate in bytes, scale = block, 32 kHz", 128000, 4, 4, 128000},
        {"no sample size: left to the opened stream", 32000, 1, 0, 0},
        {"no scale: left to the opened stream", 32000, 0, 4, 0},
        {"no rate", 0, 1, 4, 0},
        {"beyond 31 bits", 0xFFFFFFFFu, 1, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioBytesPerSecondOf(c.rate, c.scale, c.sampleSize), c.expected) << c.writer;
    }
}

}  // namespace
