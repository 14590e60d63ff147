// The importer describes only what it can deliver: pictures of other DV systems under the same
// handler are refused, a length is what the file holds whatever its headers claim, and sound of
// any other format arrives as 16-bit stereo at its own rate, as ffmpeg converts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/importer_records.h"
#include "tests/import/peer_import_fixture.h"

namespace importtest {
namespace {

using ImportDelivers = PeerFilesImport<>;

TEST_F(ImportDelivers, PicturesOfOtherDvSystemsAreRefusedAndNtscDv50IsRead) {
    struct Case {
        const char* file;
        int32_t answer;
    };
    const Case cases[] = {
        {"pal", 301},        // 720 x 576 at 25 frames a second, handler "dvsd"
        {"dvcpro-hd", 301},  // 1280 x 1080, handler "dvsd"
        {"dv50", 0},         // NTSC DV50: 720 x 480 at 29.97
    };
    for (const Case& c : cases) {
        void* const kUnwritten = reinterpret_cast<void*>(0x5A5A5A5A);
        void* handle = kUnwritten;
        EXPECT_EQ(importer_.Open(PeerPath(c.file), &handle, kUnwritten), c.answer) << c.file;
        if (c.answer != 0) {
            EXPECT_EQ(handle, kUnwritten) << c.file;
            continue;
        }
        int frames = 0;
        const std::vector<uint8_t> reference = FfmpegFrames(PeerPath(c.file), &frames);
        EXPECT_EQ(int32_t(importer_.Describe().videoDuration), frames * 100) << c.file;
        const std::vector<uint8_t> ours = importer_.Frame(handle, 5 * 100);
        // The middle pixel of frame 5, bottom-up in ours, top-down in ffmpeg's.
        const size_t row = 720 * 4;
        const uint8_t* a = ours.data() + size_t(480 - 1 - 240) * row + 360 * 4;
        const uint8_t* b = reference.data() + size_t(5) * 480 * row + 240 * row + 360 * 4;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 24) << c.file;
        importer_.Close(handle);
    }
}

TEST_F(ImportDelivers, ALengthIsWhatTheFileHoldsWhateverItsHeadersClaim) {
    int ffmpegFrames = 0, opendmlFrames = 0;
    FfmpegFrames(PeerPath("ffmpeg-32k"), &ffmpegFrames);
    FfmpegFrames(PeerPath("dvgrab-opendml"), &opendmlFrames);
    ASSERT_GT(ffmpegFrames, 0);
    ASSERT_GT(opendmlFrames, 0);
    const char* lies[] = {"length-50m", "length-all-ones", "length-sign-bit", "length-zero"};
    for (const char* lie : lies) {
        for (const bool opendml : {false, true}) {
            const std::string name = opendml ? std::string("opendml-") + lie : std::string(lie);
            const int frames = opendml ? opendmlFrames : ffmpegFrames;
            void* handle = nullptr;
            ASSERT_EQ(importer_.Open(PeerPath(name), &handle), 0) << name;
            const host::FileDescriptionRecord d = importer_.Describe();
            // dvgrab leaves its last frame out of the index it writes but not always out of
            // the file: the index is what is described.
            EXPECT_GE(int32_t(d.videoDuration), (frames - 1) * 100) << name;
            EXPECT_LE(int32_t(d.videoDuration), frames * 100) << name;
            EXPECT_EQ(int32_t(d.audioDuration), int32_t(d.videoDuration)) << name;
            importer_.Close(handle);
        }
    }
}

TEST_F(ImportDelivers, ABrokenFrameRateInTheHeaderLeavesEveryFrameInItsPlace) {
    int frames = 0;
    const std::vector<uint8_t> reference = FfmpegFrames(PeerPath("ffmpeg-32k"), &frames);
    ASSERT_GT(frames, 20);
    void* handle = nullptr;
    ASSERT_EQ(importer_.Open(PeerPath("broken-rate"), &handle), 0);
    const size_t row = 720 * 4;
    for (int k : {0, 1, 10, frames - 1}) {
        const std::vector<uint8_t> ours = importer_.Frame(handle, k * 100);
        // testsrc2 moves from frame to frame: the whole frame must match, not only its colours.
        int64_t sum = 0;
        for (int y = 0; y < 480; ++y) {
            const uint8_t* a = ours.data() + size_t(479 - y) * row;
            const uint8_t* b = reference.data() + size_t(k) * 480 * row + size_t(y) * row;
            for (size_t i = 0; i < row; ++i) {
                if (i % 4 != 3) sum += std::abs(int(a[i]) - int(b[i]));
            }
        }
        EXPECT_LT(double(sum) / (720.0 * 480 * 3), 2.0) << "frame " << k;
    }
    importer_.Close(handle);
}

// 16-bit samples, as ffmpeg's conversion gives them: equal within a step of rounding.
int MaxSampleDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t bytes) {
    int most = 0;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const int x = int16_t(a[i] | (a[i + 1] << 8));
        const int y = int16_t(b[i] | (b[i + 1] << 8));
        most = std::max(most, std::abs(x - y));
    }
    return most;
}

TEST_F(ImportDelivers, SoundOfOtherFormatsArrivesAsStereoAtItsOwnRateAsFfmpegConvertsIt) {
    const char* files[] = {"sound-mono", "sound-quad", "sound-u8", "sound-s24", "sound-mp3"};
    for (const char* file : files) {
        void* handle = nullptr;
        ASSERT_EQ(importer_.Open(PeerPath(file), &handle), 0) << file;
        const host::FileDescriptionRecord d = importer_.Describe();
        EXPECT_EQ(int32_t(d.audioRate), 48000) << file;
        EXPECT_EQ(int(d.audioBits), 16) << file;
        const std::vector<uint8_t> reference = FfmpegStereoSound(PeerPath(file));
        ASSERT_GT(reference.size(), 48000u) << file;
        const std::vector<uint8_t> ours = importer_.Sound(handle, int64_t(reference.size()));
        EXPECT_EQ(ours.size(), reference.size()) << file;
        EXPECT_LE(MaxSampleDifference(ours, reference, std::min(ours.size(), reference.size())), 1) << file;
        importer_.Close(handle);
    }
}

}  // namespace
}  // namespace importtest
