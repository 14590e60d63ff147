// Files of the real peers and our own exports, imported as the host imports them: every frame
// as ffmpeg decodes it, the whole sound byte for byte as ffmpeg extracts it, the described
// length and rate; two files open at once; the host's sizes and row layouts.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/dv_facts.h"
#include "tests/import/loaded_importer.h"
#include "tests/import/peer_import_fixture.h"
#include "tests/import/peer_files.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace importtest {
namespace {

// Also the step from one frame to the next in ffmpeg's output, where frame k starts at k *
// kFrameBytes.
constexpr size_t kFrameBytes = dv::kHostFrameBytes;
constexpr int kRows = dv::kNtsc.height;
constexpr size_t kRowBytes = size_t(dv::kNtsc.width) * 4;
// Our decode and ffmpeg's go through different colour converters; a pixel may differ by a few
// steps where 4:1:1 chroma is upsampled, but a whole frame stays close.
constexpr double kMeanTolerance = 2.0;
// The mean alone would miss a small damaged patch: an 8 x 8 block that is off by 200 adds only
// 38400 / 1036800, about 0.04, to it. The limit on a single byte catches that.
constexpr int kPixelTolerance = 48;

struct Difference {
    double mean = 0;
    int max = 0;
};

// Our bottom-up host frame against ffmpeg's top-down BGRA frame, colour bytes only.
Difference Compare(const std::vector<uint8_t>& ours, const uint8_t* ffmpeg) {
    Difference d;
    int64_t sum = 0;
    for (int y = 0; y < kRows; ++y) {
        // The importer stores the bottom row first and ffmpeg the top row first, so row 0 of
        // ffmpeg's frame is compared with row 479 of ours.
        const uint8_t* a = ours.data() + size_t(kRows - 1 - y) * kRowBytes;
        const uint8_t* b = ffmpeg + size_t(y) * kRowBytes;
        for (size_t i = 0; i < kRowBytes; ++i) {
            // The fourth byte of a pixel carries no colour, and the importer writes 0 there. It is
            // left out of the sum, which is why the divisor below counts three bytes a pixel.
            if (i % 4 == 3) continue;
            const int diff = std::abs(int(a[i]) - int(b[i]));
            sum += diff;
            if (diff > d.max) d.max = diff;
        }
    }
    d.mean = double(sum) / (double(dv::kNtsc.width) * dv::kNtsc.height * 3);
    return d;
}

using PeerImport = PeerFilesImport<::testing::TestWithParam<PeerFile>>;

TEST_P(PeerImport, EveryFrameIsTheOneFfmpegDecodes) {
    const PeerFile& peer = GetParam();
    int frames = 0;
    const std::vector<uint8_t> reference = FfmpegFrames(peer.path, &frames);
    // Also guards the loop below, which would pass without comparing anything if ffmpeg had
    // decoded no frames.
    ASSERT_GT(frames, 10);
    void* file = nullptr;
    ASSERT_EQ(importer_.Open(peer.path, &file), 0);
    const host::FileDescriptionRecord d = importer_.Describe();
    EXPECT_EQ(int32_t(d.videoDuration), frames * 100) << "the header's frame count, 100 units each";
    EXPECT_EQ(int32_t(d.audioDuration), int32_t(d.videoDuration));
    for (int k = 0; k < frames; ++k) {
        const std::vector<uint8_t> ours = importer_.Frame(file, k * 100);
        const Difference same = Compare(ours, reference.data() + size_t(k) * kFrameBytes);
        ASSERT_LE(same.mean, kMeanTolerance) << peer.name << " frame " << k;
        ASSERT_LE(same.max, kPixelTolerance) << peer.name << " frame " << k;
        // The tolerances alone could accept the frame before or after when little moves in the
        // picture, so each frame is also measured against its neighbours in the reference. The
        // first and the last frame have only one.
        for (int other : {k - 1, k + 1}) {
            if (other < 0 || other >= frames) continue;
            const Difference neighbour = Compare(ours, reference.data() + size_t(other) * kFrameBytes);
            if (neighbour.mean > 2 * kMeanTolerance) continue;  // too alike to tell apart
            ASSERT_LT(same.mean, neighbour.mean) << peer.name << " frame " << k << " looks like frame " << other;
        }
    }
    EXPECT_EQ(importer_.Close(file), 0);
}

TEST_P(PeerImport, TheWholeSoundArrivesAtItsTrueRate) {
    const PeerFile& peer = GetParam();
    const std::vector<uint8_t> reference = FfmpegSound(peer.path);
    ASSERT_FALSE(reference.empty());
    void* file = nullptr;
    ASSERT_EQ(importer_.Open(peer.path, &file), 0);
    const host::FileDescriptionRecord d = importer_.Describe();
    EXPECT_EQ(int32_t(d.audioRate), peer.sampleRate);
    EXPECT_EQ(int32_t(d.audioBits), 16);
    const int64_t described = DescribedSoundBytes(d);
    // Asks for 16384 bytes, or 4096 stereo samples of 16 bits, more than described, to see that
    // the sound ends where the file's does. With 384000 bytes described and 390000 in the file,
    // all 390000 are expected; with 410000 in the file, 400384.
    const std::vector<uint8_t> ours = importer_.Sound(file, described + 4 * 4096);
    // All the sound the file holds, up to what the description promises and a little past it.
    const size_t expected = std::min<size_t>(reference.size(), size_t(described) + 4 * 4096);
    // This must stop the test on a mismatch: std::equal below reads as many bytes from the
    // reference as ours holds and would run past its end if ours were longer.
    ASSERT_EQ(ours.size(), expected) << peer.name << ": ffmpeg extracts " << reference.size()
                                     << " bytes, the description promises " << described;
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), reference.begin())) << peer.name;
    // Checked before the close, so a block that is only given back with the file counts as kept.
    EXPECT_EQ(importer_.LiveHostBlocks(), 0) << "every chunk block goes back to the host";
    importer_.Close(file);
}

TEST_P(PeerImport, SoundFromAnyStartByteIsTheSameBytes) {
    const PeerFile& peer = GetParam();
    const std::vector<uint8_t> reference = FfmpegSound(peer.path);
    void* file = nullptr;
    ASSERT_EQ(importer_.Open(peer.path, &file), 0);
    const int32_t second = peer.sampleRate * 4;
    // The last start lies 333 stereo samples past a full second, so it falls on no round position,
    // yet still on a whole sample of four bytes.
    for (int32_t start : {0, second / 2, second, second + 4 * 333}) {
        // Rounded down to whole stereo samples: at 32 kHz a third of 128000 is 42666, which
        // becomes 42664.
        const uint32_t count = uint32_t(second / 3) & ~3u;
        ASSERT_LE(size_t(start) + count, reference.size());
        const std::vector<uint8_t> ours = importer_.Audio(file, start, count);
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), reference.begin() + start))
            << peer.name << " from byte " << start;
    }
    importer_.Close(file);
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerImport, ::testing::ValuesIn(ImportablePeers()),
                         [](const ::testing::TestParamInfo<PeerFile>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "ffmpeg-48k" turns into "ffmpeg_48k". Two peers that
                             // differ only in that character would clash.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

// Keeps one file open and its frame 5, at position 500, in full size; the tests request the same
// position in other layouts and compare the result with it.
class ImportLayout : public PeerFilesImport<> {
protected:
    void SetUp() override {
        PeerFilesImport::SetUp();
        // A stop in the base set-up only returns from that function, so it has to be asked for
        // here before the file is opened.
        if (Stopped()) return;
        ASSERT_EQ(importer_.Open(PeerPath("ffmpeg-48k"), &file_), 0);
        full_ = importer_.Frame(file_, 500);
    }
    void TearDown() override {
        // The handle is still null if the set-up stopped early or the open failed. The file is
        // closed first, before the base class takes down its part.
        if (file_) importer_.Close(file_);
        PeerFilesImport::TearDown();
    }
    // Host pixel (x, y) from the image's top of a W x H bottom-up picture.
    static const uint8_t* At(const std::vector<uint8_t>& p, int w, int h, int rowBytes, int x, int y) {
        return p.data() + size_t(h - 1 - y) * size_t(rowBytes) + size_t(4 * x);
        (void)w;
    }
    void* file_ = nullptr;
    std::vector<uint8_t> full_;
};

TEST_F(ImportLayout, ScaledPicturesTakeTheTruncatedSourcePixel) {
    struct Case {
        int w, h;
    };
    // A halving, a doubling and a size that does not divide evenly.
    for (const Case c : {Case{360, 240}, Case{1440, 960}, Case{100, 75}}) {
        const std::vector<uint8_t> scaled = importer_.Frame(file_, 500, c.w, c.h);
        for (int y = 0; y < c.h; y += 3) {
            for (int x = 0; x < c.w; x += 5) {
                const uint8_t* s = At(scaled, c.w, c.h, 4 * c.w, x, y);
                // Integer division picks the source pixel, with no rounding to the nearest and no
                // blending: at 1440 wide, x = 5 takes column 2 (2.5 cut off), and at 75 high, y =
                // 3 takes row 19 (19.2 cut off).
                const uint8_t* f = At(full_, 720, 480, 2880, 720 * x / c.w, 480 * y / c.h);
                ASSERT_EQ(std::memcmp(s, f, 3), 0) << c.w << "x" << c.h << " at " << x << "," << y;
                ASSERT_EQ(s[3], 0);
            }
        }
    }
}

TEST_F(ImportLayout, RowGapsAndTooSmallBuffersAreRespected) {
    const int rowBytes = 2880 + 64;
    const std::vector<uint8_t> padded = importer_.Frame(file_, 500, 720, 480, rowBytes, 0xA5);
    // Both pictures are bottom-up, so rows are compared in storage order. The 64 gap bytes after
    // every row, the last one included, must keep the marker.
    for (int row = 0; row < 480; ++row) {
        ASSERT_EQ(std::memcmp(padded.data() + size_t(row) * rowBytes, full_.data() + size_t(row) * 2880, 2880), 0);
        for (int i = 2880; i < rowBytes; ++i) ASSERT_EQ(padded[size_t(row) * rowBytes + i], 0xA5);
    }
    // A declared size one byte short of H x row bytes: nothing is written.
    const std::vector<uint8_t> refused = importer_.Frame(file_, 500, 720, 480, 2880, 0xA5, 2880 * 480 - 1);
    EXPECT_EQ(refused, std::vector<uint8_t>(refused.size(), 0xA5));
    // The limit itself is enough: 1382400 declared bytes give the full picture, while 1382399 gave
    // nothing.
    const std::vector<uint8_t> declared = importer_.Frame(file_, 500, 720, 480, 2880, 0xA5, 2880 * 480);
    EXPECT_EQ(declared, full_);
}

TEST(ImportTwoFiles, EachFileReadsItsOwnSoundAtItsOwnRate) {
    DV_NEEDS_PEER_FILES();
    LoadedImporter importer;
    ASSERT_EQ(importer.Startup(), 0);
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(importer.Open(PeerPath("ffmpeg-48k"), &a), 0);
    ASSERT_EQ(importer.Open(PeerPath("ffmpeg-32k"), &b), 0);
    // The description is the module's: the file probed last.
    const host::FileDescriptionRecord d = importer.Describe();
    EXPECT_EQ(int32_t(d.audioRate), 32000);
    const std::vector<uint8_t> soundA = FfmpegSound(PeerPath("ffmpeg-48k"));
    const std::vector<uint8_t> soundB = FfmpegSound(PeerPath("ffmpeg-32k"));
    // Each read starts one second in, at 48000 * 4 and 32000 * 4 bytes, and takes half a second.
    // The second round shows that reading one file has not moved the other's position or changed
    // its rate.
    for (int round = 0; round < 2; ++round) {
        const std::vector<uint8_t> fromA = importer.Audio(a, 192000, 96000);
        const std::vector<uint8_t> fromB = importer.Audio(b, 128000, 64000);
        EXPECT_TRUE(std::equal(fromA.begin(), fromA.end(), soundA.begin() + 192000)) << "round " << round;
        EXPECT_TRUE(std::equal(fromB.begin(), fromB.end(), soundB.begin() + 128000)) << "round " << round;
    }
    importer.Close(a);
    importer.Close(b);
    importer.Shutdown();
}

TEST(ImportSoundRate, AHeaderWithoutASampleSizeLeavesTheRateToTheOpenedStream) {
    DV_NEEDS_PEER_FILES();
    LoadedImporter importer;
    ASSERT_EQ(importer.Startup(), 0);
    void* file = nullptr;
    ASSERT_EQ(importer.Open(PeerPath("no-sample-size"), &file), 0);
    EXPECT_EQ(int32_t(importer.Describe().audioRate), 32000);
    // The sound must equal that of the 32 kHz file. The read starts a full second in, where a
    // wrong rate would lead to a different place in the stream.
    const std::vector<uint8_t> reference = FfmpegSound(PeerPath("ffmpeg-32k"));
    const std::vector<uint8_t> ours = importer.Audio(file, 128000, 64000);
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), reference.begin() + 128000));
    importer.Close(file);
    importer.Shutdown();
}

// Our own export, written by dvhost through DvCompile and DvFeed, read back.
TEST(ImportOwnExport, TheExportImportsBackFrameForFrameWithItsSound) {
    if (!ToolAvailable("ffmpeg")) DV_NEEDS_PEER_TOOL("ffmpeg is needed");
    dvtest::TempDir dir;
    // Keeps the registration in the temporary folder, and both commands share it: the export needs
    // the DvFeed that the first one registers.
    const std::string env = "DV_REGISTRY=" + dvtest::ShellQuote(dir.File("registry")) + " ";
    const std::string dvhost = env + dvtest::ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " ";
    const std::string out = dir.File("export.avi");
    ASSERT_TRUE(RunShell(dvhost + "register " + dvtest::ShellQuote(DV_TEST_PLUGIN_DIR "/DvFeed.ax") + " >/dev/null 2>&1"));
    ASSERT_TRUE(RunShell(dvhost + "export " + dvtest::ShellQuote(out) + " --frames 45 --quiet >/dev/null 2>&1"));

    LoadedImporter importer;
    ASSERT_EQ(importer.Startup(), 0);
    void* file = nullptr;
    ASSERT_EQ(importer.Open(out, &file), 0);
    const host::FileDescriptionRecord d = importer.Describe();
    EXPECT_EQ(int32_t(d.videoDuration), 4500);
    // The header holds 32000 with scale 1, which counts samples. Taken as bytes and divided by the
    // four bytes of a stereo sample, it would come out as 8000.
    EXPECT_EQ(int32_t(d.audioRate), 32000) << "the export's 32 kHz, not a quarter of it";
    int frames = 0;
    const std::vector<uint8_t> reference = FfmpegFrames(out, &frames);
    ASSERT_EQ(frames, 45);
    for (int k = 0; k < frames; ++k) {
        const Difference diff = Compare(importer.Frame(file, k * 100), reference.data() + size_t(k) * kFrameBytes);
        ASSERT_LE(diff.mean, kMeanTolerance) << "frame " << k;
    }
    const std::vector<uint8_t> sound = FfmpegSound(out);
    // Again 16384 bytes more than described, so that the size check below also covers the end of
    // the sound.
    const std::vector<uint8_t> ours = importer.Sound(file, DescribedSoundBytes(d) + 16384);
    ASSERT_EQ(ours.size(), std::min(sound.size(), size_t(DescribedSoundBytes(d)) + 16384));
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), sound.begin()));
    importer.Close(file);
    importer.Shutdown();
}

}  // namespace
}  // namespace importtest
