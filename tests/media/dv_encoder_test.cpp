// The DV encoder core: pictures as DirectShow delivers them in, NTSC DV out, checked by
// decoding with ffmpeg and reading the stream with ffprobe.
#include "tests/support/run_command.h"
#include "tests/support/handshake.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/dv_facts.h"
#include "platform/media/dvenc/dv_encode_pipeline.h"
#include "platform/media/dvenc/dv_frame_encoder.h"
#include "platform/media/dvenc/dv_result.h"
#include "platform/media/dvenc/dv_thread_plan.h"
#include "tests/support/peer_media.h"

namespace dvmedia {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kWidth = dv::kNtsc.width;
constexpr int kHeight = dv::kNtsc.height;
constexpr size_t kDvBytes = dv::kNtsc.bytesPerFrame;
constexpr size_t kBgr24Bytes = dv::kRgb24FrameBytes;
// Bytes in a packed row without padding: 720 * 3 = 2160. The refusal cases use it as the smallest
// stride that RGB24 accepts.
constexpr int kBgr24Row = kWidth * 3;

// ---------------------------------------------------------------------------------------
// Tools: ffmpeg / ffprobe through popen, a scratch directory per test.

bool FfmpegToolsPresent() {
    // The static is initialised once, so the two tools are started for the first test that asks
    // and the answer is reused for the rest of the process.
    static const bool present = std::system("ffmpeg -version >/dev/null 2>&1") == 0 &&
                                std::system("ffprobe -version >/dev/null 2>&1") == 0;
    return present;
}

// A macro and not a function, so that whatever DV_NEEDS_PEER_TOOL does takes effect in the SetUp
// that uses it.
#define REQUIRE_FFMPEG_TOOLS() \
    if (!FfmpegToolsPresent()) DV_NEEDS_PEER_TOOL("ffmpeg and ffprobe are needed for this round trip")

// The command's standard output; its error output is not shown.
Bytes ReadCommand(const std::string& command) {
    // The exit status is not passed on. A command that fails shows up as empty or short output,
    // which is why callers check the size before they index into the result.
    const dvtest::CommandResult run = dvtest::RunCommand(command);
    return Bytes(run.out.begin(), run.out.end());
}

std::string Quoted(const fs::path& path) { return dvtest::ShellQuote(path.string()); }

using ScratchDir = dvtest::TempDir;

// The stream is a temporary, so it is flushed and closed at the end of the statement, and a
// command started next reads the whole file.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Packed top-row-first BGR24 frames of ffmpeg's testsrc2 pattern.
Bytes TestSource(int frames) {
    // The size and rate are spelled out in the command and must agree with kWidth and kHeight. One
    // frame is 720 * 480 * 3 = 1036800 bytes, so three frames give 3110400.
    return ReadCommand("ffmpeg -v error -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v " +
                       std::to_string(frames) + " -pix_fmt bgr24 -f rawvideo -");
}

// Raw DIF frames back to packed pictures in `pixelFormat`, through ffmpeg's DV demuxer and decoder.
Bytes DecodeDv(const ScratchDir& dir, const Bytes& dv, const char* pixelFormat) {
    // The name is fixed, so a second decode in the same directory overwrites the first one's
    // input. The pictures are returned in memory and are not affected.
    const fs::path file = dir.File("decode.dv");
    WriteFile(file, dv);
    return ReadCommand("ffmpeg -v error -f dv -i " + Quoted(file) + " -f rawvideo -pix_fmt " +
                       pixelFormat + " -");
}

// Turns ffprobe's key=value lines into a map. The -count_frames option makes ffprobe decode the
// stream, which is what fills in nb_read_frames.
std::map<std::string, std::string> ProbeStream(const fs::path& file) {
    std::map<std::string, std::string> fields;
    const Bytes text = ReadCommand("ffprobe -v error -count_frames -select_streams v:0 -show_streams -of "
                                   "default=noprint_wrappers=1 " + Quoted(file));
    std::istringstream lines(std::string(text.begin(), text.end()));
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        // Splits at the first equals sign, so a value may contain more of them. Lines without one
        // are dropped, and a field that ffprobe did not print later reads as an empty string.
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// Peak signal-to-noise ratio in dB over all bytes, higher being closer. If each byte is off by 5,
// the mean square is 25 and the result is 10 * log10(65025 / 25), about 34.2 dB.
double Psnr(const Bytes& a, const Bytes& b) {
    // Zero is the worst score, so a decode that came out empty or short fails a "no worse than"
    // check and does not read past the shorter buffer.
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / a.size();
    // Identical pictures would divide by zero, so they get a fixed 99, well above what a lossy DV
    // round trip reaches.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// ---------------------------------------------------------------------------------------
// Pictures in the shapes DirectShow hands them over.

struct DibFormat {
    const char* name;
    RgbLayout layout;
    bool bottomUp;
    int padding;  // bytes after each row beyond the pixels
};

// The padded entries make the stride differ from width times pixel size: 720 * 3 + 12 = 2172 and
// 720 * 4 + 8 = 2888. An encoder that works out the stride for itself would drift further sideways
// with each row. The names also become test names, so they must be unique and alphanumeric.
const DibFormat kDibFormats[] = {
    {"Rgb24BottomUp", RgbLayout::Rgb24, true, 0},
    {"Rgb24TopDown", RgbLayout::Rgb24, false, 0},
    {"Rgb24BottomUpPadded", RgbLayout::Rgb24, true, 12},
    {"Rgb32BottomUp", RgbLayout::Rgb32, true, 0},
    {"Rgb32TopDown", RgbLayout::Rgb32, false, 0},
    {"Rgb32TopDownPadded", RgbLayout::Rgb32, false, 8},
};

// Owns the bytes of one picture built from packed top-row-first BGR24.
struct Dib {
    Bytes bytes;
    // Points into bytes, so it is valid only while this Dib lives. A copied Dib would still refer
    // to the original's buffer.
    RgbPicture picture;

    Dib(const uint8_t* bgr24, const DibFormat& format) {
        const int pixelBytes = BytesPerPixel(format.layout);
        const int stride = kWidth * pixelBytes + format.padding;
        bytes.assign(static_cast<size_t>(stride) * kHeight, 0xEE);  // padding that must be ignored
        for (int y = 0; y < kHeight; ++y) {
            // Bottom-up storage puts the top picture row last: with 480 rows, y = 0 goes to memory
            // row 479 and y = 479 to row 0.
            const int memoryRow = format.bottomUp ? kHeight - 1 - y : y;
            uint8_t* to = &bytes[static_cast<size_t>(memoryRow) * stride];
            const uint8_t* from = bgr24 + static_cast<size_t>(y) * kBgr24Row;
            for (int x = 0; x < kWidth; ++x) {
                std::memcpy(to + x * pixelBytes, from + x * 3, 3);
                // The fourth byte varies from pixel to pixel, for example 9 at x = 1, y = 2. An
                // encoder that let it into the colour would give different DV from the RGB24 form
                // of the same picture.
                if (pixelBytes == 4) to[x * 4 + 3] = static_cast<uint8_t>(x * 7 + y);  // X: not alpha
            }
        }
        // The data pointer is the lowest address and the stride stays positive for both
        // orientations; the bottomUp flag alone says which way the rows run.
        picture = RgbPicture{bytes.data(), kWidth, kHeight, stride, format.bottomUp, format.layout};
    }
};

Bytes SolidBgr24(uint8_t b, uint8_t g, uint8_t r) {
    Bytes frame(kBgr24Bytes);
    for (size_t i = 0; i < frame.size(); i += 3) {
        frame[i] = b;
        frame[i + 1] = g;
        frame[i + 2] = r;
    }
    return frame;
}

struct Bgr { uint8_t b, g, r; };

// Quadrants: red top left, green top right, blue bottom left, white bottom right. An
// upside-down, mirrored or red/blue-swapped encode moves or changes a quadrant.
constexpr Bgr kQuadrantColour[2][2] = {{{0, 0, 255}, {0, 255, 0}}, {{255, 0, 0}, {255, 255, 255}}};

Bytes QuadrantsBgr24() {
    Bytes frame(kBgr24Bytes);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The comparisons give 0 or 1 and serve as indices, so row 240 is the first of the
            // lower half and column 360 the first of the right half.
            const Bgr c = kQuadrantColour[y >= kHeight / 2][x >= kWidth / 2];
            uint8_t* p = &frame[(static_cast<size_t>(y) * kWidth + x) * 3];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    return frame;
}

// Distinct content for frame `index`, so any two frames give different DV. Even frames are
// noise, odd ones flat: noise takes the DV encoder about five times as long, so in a
// pipeline the flat frame after a noisy one finishes first and must wait for its turn.
Bytes SyntheticBgr24(int index) {
    // Index 1 gives blue 49, green 193, red 3. Up to index 17, the highest used here, the three
    // formulas stay within a byte and do not wrap.
    if (index % 2) return SolidBgr24(uint8_t(40 + 9 * index), uint8_t(200 - 7 * index), uint8_t(3 * index));
    Bytes frame(kBgr24Bytes);
    // The seed depends on the index alone, so a test can build the same frame again for comparison
    // and does not have to keep it. Adding one keeps frame 0 from starting at zero.
    uint32_t state = 0x9E3779B9u * (index + 1);
    for (uint8_t& byte : frame) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte of the state, because the low bits of a generator modulo a power of
        // two repeat after very short cycles.
        byte = static_cast<uint8_t>(state >> 24);
    }
    return frame;
}

// Borrows the pixels without copying them, so the vector must outlive the use of the picture. A
// temporary passed inside one call expression lives until that call has returned.
RgbPicture PackedPicture(const Bytes& bgr24) {
    return RgbPicture{bgr24.data(), kWidth, kHeight, kBgr24Row, false, RgbLayout::Rgb24};
}

// A failed Create is recorded together with its reason, but EXPECT does not end the test here.
std::unique_ptr<DvFrameEncoder> MakeEncoder(int threads = 1) {
    std::unique_ptr<DvFrameEncoder> encoder;
    std::string why;
    EXPECT_EQ(DvFrameEncoder::Create(&encoder, threads, &why), 0) << why;
    return encoder;
}

// Encodes each frame of packed BGR24 `source`, as `format`, into consecutive DV frames.
Bytes EncodeAs(DvFrameEncoder& encoder, const Bytes& source, const DibFormat& format) {
    Bytes dv;
    // Only whole frames are encoded; a remainder shorter than a frame at the end of the source is
    // ignored. Callers therefore compare the DV size with the frame count they expect.
    for (size_t offset = 0; offset + kBgr24Bytes <= source.size(); offset += kBgr24Bytes) {
        const Dib dib(&source[offset], format);
        Bytes frame(kDvBytes);
        // Success is the number of bytes written, not zero, so a frame that is too short counts as
        // a failure here too.
        EXPECT_EQ(encoder.Encode(dib.picture, frame.data(), frame.size()), static_cast<int>(kDvBytes))
            << encoder.LastError();
        dv.insert(dv.end(), frame.begin(), frame.end());
    }
    return dv;
}

Bytes EncodeOne(DvFrameEncoder& encoder, const RgbPicture& picture) {
    Bytes frame(kDvBytes);
    EXPECT_EQ(encoder.Encode(picture, frame.data(), frame.size()), static_cast<int>(kDvBytes))
        << encoder.LastError();
    return frame;
}

// ---------------------------------------------------------------------------------------
// Picture quality and layouts, against ffmpeg's own DV encode of the same testsrc2 frames.

class DvEncoderQualityTest : public ::testing::TestWithParam<DibFormat> {
protected:
    // Runs once for all formats, because the pictures and the reference encode come from external
    // processes. Without the tools it leaves the pointers null and relies on SetUp to stop the
    // tests.
    static void SetUpTestSuite() {
        if (!FfmpegToolsPresent()) return;
        source_ = new Bytes(TestSource(kFrames));
        ScratchDir dir;
        WriteFile(dir.File("source.raw"), *source_);
        // ffmpeg's own path from the same pixels: its default conversion, its DV encoder.
        reference_ = new Bytes(ReadCommand(
            "ffmpeg -v error -f rawvideo -pix_fmt bgr24 -s 720x480 -r 30000/1001 -i " +
            Quoted(dir.File("source.raw")) + " -pix_fmt yuv411p -c:v dvvideo -f rawvideo -"));
        // The reference goes through the same DecodeDv as our own stream, so losses in the decoder
        // and in the conversion back to BGR weigh equally on both scores.
        referencePsnr_ = Psnr(*source_, DecodeDv(dir, *reference_, "bgr24"));
    }
    static void TearDownTestSuite() {
        // The pointers are still null if the suite was set up without the tools, and deleting null
        // does nothing.
        delete source_;
        delete reference_;
        source_ = reference_ = nullptr;
    }
    void SetUp() override {
        // This must come before the size checks, which dereference pointers that are null when the
        // tools are missing.
        REQUIRE_FFMPEG_TOOLS();
        ASSERT_EQ(source_->size(), kFrames * kBgr24Bytes) << "ffmpeg did not make the test pictures";
        ASSERT_EQ(reference_->size(), kFrames * kDvBytes) << "ffmpeg did not encode the reference";
        // A floor for the yardstick itself. If the reference had failed to decode, its score would
        // be 0 and the comparison with it would let a very poor encode through.
        ASSERT_GT(referencePsnr_, 20.0);
    }

    static constexpr int kFrames = 3;
    static Bytes* source_;     // packed BGR24, top row first
    static Bytes* reference_;  // ffmpeg's DV of source_
    static double referencePsnr_;
};
Bytes* DvEncoderQualityTest::source_ = nullptr;
Bytes* DvEncoderQualityTest::reference_ = nullptr;
double DvEncoderQualityTest::referencePsnr_ = 0;

TEST_P(DvEncoderQualityTest, DecodesAtLeastAsCloseToTheSourceAsFfmpegsOwnEncode) {
    ScratchDir dir;
    auto encoder = MakeEncoder();
    const Bytes dv = EncodeAs(*encoder, *source_, GetParam());
    ASSERT_EQ(dv.size(), kFrames * kDvBytes);
    const double psnr = Psnr(*source_, DecodeDv(dir, dv, "bgr24"));
    // Half a dB of slack absorbs small differences in rounding and quantiser choice: against a
    // reference of 30 dB, 29.5 still passes.
    EXPECT_GE(psnr, referencePsnr_ - 0.5) << "ours " << psnr << " dB, ffmpeg " << referencePsnr_ << " dB";
}

// The layout and orientation are only ways of storing the same picture.
TEST_P(DvEncoderQualityTest, EncodesToTheSameBytesAsThePackedTopDownPicture) {
    auto encoder = MakeEncoder();
    const DibFormat packedTopDown = {"Rgb24TopDown", RgbLayout::Rgb24, false, 0};
    // Both sides use one encoder, so state carried over from the first run would also show up as a
    // difference. For the Rgb24TopDown parameter the two inputs are the same, and the check is
    // purely one of repeatability.
    EXPECT_TRUE(EncodeAs(*encoder, *source_, GetParam()) == EncodeAs(*encoder, *source_, packedTopDown));
}

INSTANTIATE_TEST_SUITE_P(DibFormats, DvEncoderQualityTest, ::testing::ValuesIn(kDibFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Orientation, channel order and range, on synthetic pictures whose faults are unmistakable.

class DvEncoderColourTest : public ::testing::TestWithParam<DibFormat> {
protected:
    void SetUp() override { REQUIRE_FFMPEG_TOOLS(); }
    ScratchDir dir_;
};

// Encodes the four-colour picture in every storage format and samples one pixel in each quadrant
// of the decoded result.
TEST_P(DvEncoderColourTest, QuadrantsKeepTheirPlaceAndColour) {
    auto encoder = MakeEncoder();
    const Bytes decoded = DecodeDv(dir_, EncodeAs(*encoder, QuadrantsBgr24(), GetParam()), "bgr24");
    ASSERT_EQ(decoded.size(), kBgr24Bytes);
    for (int qy = 0; qy < 2; ++qy) {
        for (int qx = 0; qx < 2; ++qx) {
            // The centres of the quadrants, x = 180 or 540 and y = 120 or 360. They lie far from
            // the colour edges, where block compression and the coarse 4:1:1 chroma blur
            // neighbouring colours together.
            const int x = kWidth / 4 + qx * kWidth / 2, y = kHeight / 4 + qy * kHeight / 2;
            const uint8_t* p = &decoded[(static_cast<size_t>(y) * kWidth + x) * 3];
            const Bgr want = kQuadrantColour[qy][qx];
            SCOPED_TRACE("quadrant row " + std::to_string(qy) + " column " + std::to_string(qx));
            // Saturated colours do not survive studio range and DCT quantisation exactly, hence
            // the 12 levels of tolerance. A swapped channel or quadrant would be off by 255 in at
            // least one component.
            EXPECT_NEAR(p[0], want.b, 12);
            EXPECT_NEAR(p[1], want.g, 12);
            EXPECT_NEAR(p[2], want.r, 12);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DibFormats, DvEncoderColourTest, ::testing::ValuesIn(kDibFormats),
                         [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
    const char* name;
    uint8_t rgb;  // grey level of every channel
    // Follows from 16 + 219 * grey / 255. For 128 that is 125.9, so 126.
    int y;        // BT.601 studio-range Y' it must encode to
};

class DvEncoderRangeTest : public ::testing::TestWithParam<RangeCase> {
protected:
    void SetUp() override { REQUIRE_FFMPEG_TOOLS(); }
    ScratchDir dir_;
};

// DV carries studio range: RGB black and white are Y' 16 and 235 with neutral chroma, not 0 and 255.
TEST_P(DvEncoderRangeTest, GreyEncodesToStudioRangeLumaAndNeutralChroma) {
    const RangeCase& c = GetParam();
    auto encoder = MakeEncoder();
    const Bytes grey = SolidBgr24(c.rgb, c.rgb, c.rgb);
    const Bytes yuv = DecodeDv(dir_, EncodeOne(*encoder, PackedPicture(grey)), "yuv411p");
    // In 4:1:1 each chroma plane has a quarter of the luma samples: 345600 luma bytes and twice
    // 86400 chroma bytes, 518400 in all.
    const size_t lumaBytes = size_t(kWidth) * kHeight, chromaBytes = lumaBytes / 4;
    ASSERT_EQ(yuv.size(), lumaBytes + 2 * chromaBytes);
    // The smallest and largest luma of the plane are both held to the target, so a single stray
    // sample anywhere fails. An average would hide it.
    auto [minY, maxY] = std::minmax_element(yuv.begin(), yuv.begin() + lumaBytes);
    EXPECT_NEAR(*minY, c.y, 1);
    EXPECT_NEAR(*maxY, c.y, 1);
    // The two chroma planes follow the luma back to back, so one range that runs to the end covers
    // both.
    auto [minC, maxC] = std::minmax_element(yuv.begin() + lumaBytes, yuv.end());
    EXPECT_NEAR(*minC, 128, 1);
    EXPECT_NEAR(*maxC, 128, 1);
}

INSTANTIATE_TEST_SUITE_P(Greys, DvEncoderRangeTest,
                         ::testing::Values(RangeCase{"Black", 0, 16}, RangeCase{"White", 255, 235},
                                           RangeCase{"MidGrey", 128, 126}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The stream as DV readers see it.

class DvEncoderStreamTest : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_FFMPEG_TOOLS(); }

    // The five bytes of VAUX pack `id` in the first DIF sequence, or empty. VAUX lives in
    // DIF blocks 3 to 5 of a sequence, fifteen 5-byte packs after the 3-byte block ID.
    static Bytes VauxPack(const Bytes& frame, uint8_t id) {
        for (int block = 3; block <= 5; ++block) {
            for (int pack = 0; pack < 15; ++pack) {
                // A DIF block is 80 bytes, so the search starts at 3 * 80 + 3 = 243, and the last
                // pack tried starts at 5 * 80 + 3 + 14 * 5 = 473. The frame must be at least 478
                // bytes long.
                const uint8_t* p = &frame[block * 80 + 3 + pack * 5];
                if (p[0] == id) return Bytes(p, p + 5);
            }
        }
        // Empty tells "not found" apart from a pack whose contents are zero; the caller checks for
        // five bytes before reading any of them.
        return {};
    }

    ScratchDir dir_;
};

TEST_F(DvEncoderStreamTest, FfprobeReadsNtscDv411AtNtscRateAndFourByThree) {
    auto encoder = MakeEncoder();
    Bytes dv;
    for (int i = 0; i < 3; ++i) {
        const Bytes frame = EncodeOne(*encoder, PackedPicture(SyntheticBgr24(i)));
        // Raw DV has no header around its frames, so appending them one after another already
        // makes a valid file for ffprobe.
        dv.insert(dv.end(), frame.begin(), frame.end());
    }
    WriteFile(dir_.File("stream.dv"), dv);
    auto stream = ProbeStream(dir_.File("stream.dv"));
    EXPECT_EQ(stream["codec_name"], "dvvideo");
    EXPECT_EQ(stream["width"], "720");
    EXPECT_EQ(stream["height"], "480");
    EXPECT_EQ(stream["pix_fmt"], "yuv411p");
    EXPECT_EQ(stream["r_frame_rate"], "30000/1001");
    EXPECT_EQ(stream["display_aspect_ratio"], "4:3");
    EXPECT_EQ(stream["nb_read_frames"], "3");
}

// Reads the flags straight out of the encoded bytes, then requires the whole source control pack
// to equal the one ffmpeg writes for the same picture.
TEST_F(DvEncoderStreamTest, FrameHeaderSaysNtscInterlacedBottomFieldFirstLikeFfmpegsOwn) {
    auto encoder = MakeEncoder();
    const Bytes ours = EncodeOne(*encoder, PackedPicture(SyntheticBgr24(0)));
    WriteFile(dir_.File("source.raw"), SyntheticBgr24(0));
    const Bytes theirs = ReadCommand("ffmpeg -v error -f rawvideo -pix_fmt bgr24 -s 720x480 -r 30000/1001 -i " +
                                     Quoted(dir_.File("source.raw")) +
                                     " -pix_fmt yuv411p -c:v dvvideo -f rawvideo -");
    // Checked first, because VauxPack indexes into the frame without testing its length.
    ASSERT_EQ(theirs.size(), kDvBytes);

    // Byte 3 is the first one after the block ID of the frame's first DIF block, and its top bit
    // is the one tested.
    EXPECT_EQ(ours[3] & 0x80, 0) << "DSF: the header DIF block must say 525/60";
    const Bytes control = VauxPack(ours, 0x61);  // VAUX source control
    ASSERT_EQ(control.size(), 5u);
    EXPECT_EQ(control[2] & 0x07, 0) << "display mode must be 4:3";
    EXPECT_EQ(control[3] & 0x80, 0x80) << "FF: both fields of the frame are output";
    EXPECT_EQ(control[3] & 0x40, 0x40) << "FS: field 1 first, the bottom field in 525/60";
    EXPECT_EQ(control[3] & 0x10, 0x10) << "IL: interlaced";
    // Covers the bits not looked at singly above. It also fails if ffmpeg's frame has no such
    // pack, since ours is known to hold five bytes by now.
    EXPECT_EQ(control, VauxPack(theirs, 0x61));
}

// ---------------------------------------------------------------------------------------
// Refusals: each leaves the output untouched and the encoder ready for the next picture.

struct Refusal {
    const char* name;
    // Gets a valid packed picture and spoils it in place. It does nothing in the cases where the
    // output is at fault.
    std::function<void(RgbPicture&)> spoilPicture;
    size_t outSize;
    bool nullOutput;
    // A fragment that the error text must contain, which shows that the refusal came from the
    // intended check and not from another one.
    const char* reasonMentions;
};

// Each entry breaks one rule, so the reason given is unambiguous. OnePixelWider raises the stride
// along with the width for that purpose. Rgb32WithRgb24Stride keeps 2160 bytes per row where
// four-byte pixels need 2880. The output cases turn on the 120000 bytes of an NTSC DV frame, so
// 119999 must be refused.
const Refusal kRefusals[] = {
    {"Vga", [](RgbPicture& p) { p.width = 640; }, kDvBytes, false, "720 x 480"},
    {"Pal", [](RgbPicture& p) { p.height = 576; }, kDvBytes, false, "720 x 480"},
    {"OnePixelWider", [](RgbPicture& p) { p.width = 721; p.stride = 721 * 3; }, kDvBytes, false, "720 x 480"},
    {"NegativeHeight", [](RgbPicture& p) { p.height = -480; }, kDvBytes, false, "720 x 480"},
    {"NullPixels", [](RgbPicture& p) { p.data = nullptr; }, kDvBytes, false, "null"},
    {"StrideOneByteShort", [](RgbPicture& p) { p.stride = kBgr24Row - 1; }, kDvBytes, false, "stride"},
    {"Rgb32WithRgb24Stride", [](RgbPicture& p) { p.layout = RgbLayout::Rgb32; }, kDvBytes, false, "stride"},
    {"ZeroStride", [](RgbPicture& p) { p.stride = 0; }, kDvBytes, false, "stride"},
    {"NegativeStride", [](RgbPicture& p) { p.stride = -kBgr24Row; }, kDvBytes, false, "stride"},
    {"UnknownLayout", [](RgbPicture& p) { p.layout = static_cast<RgbLayout>(7); }, kDvBytes, false, "layout"},
    {"OutputOneByteShort", [](RgbPicture&) {}, kDvBytes - 1, false, "120000"},
    {"EmptyOutput", [](RgbPicture&) {}, 0, false, "120000"},
    {"NullOutput", [](RgbPicture&) {}, kDvBytes, true, "null"},
};

class DvEncoderRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(DvEncoderRefusalTest, RefusesWithAReasonAndWritesNothing) {
    const Refusal& r = GetParam();
    const Bytes pixels = SyntheticBgr24(0);
    RgbPicture picture = PackedPicture(pixels);
    r.spoilPicture(picture);
    auto encoder = MakeEncoder();
    // The buffer has its full size even when a smaller outSize is announced, so bytes written past
    // the announced end would also disturb the pattern.
    Bytes out(kDvBytes, 0xAB);

    EXPECT_EQ(encoder->Encode(picture, r.nullOutput ? nullptr : out.data(), r.outSize), kDvInvalidArgument);
    EXPECT_NE(std::string(encoder->LastError()).find(r.reasonMentions), std::string::npos)
        << "reason given: " << encoder->LastError();
    EXPECT_EQ(out, Bytes(kDvBytes, 0xAB));

    // The same encoder must accept a good picture straight after the refusal, and that success
    // must clear the error text.
    EXPECT_EQ(encoder->Encode(PackedPicture(pixels), out.data(), out.size()), static_cast<int>(kDvBytes));
    EXPECT_STREQ(encoder->LastError(), "");
}

INSTANTIATE_TEST_SUITE_P(BadInput, DvEncoderRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DvEncoderCreateTest, RefusesToCreateIntoNothing) {
    std::string why;
    EXPECT_EQ(DvFrameEncoder::Create(nullptr, 1, &why), kDvInvalidArgument);
    EXPECT_FALSE(why.empty());
}

// ---------------------------------------------------------------------------------------
// The pipeline.

// Collects what the sink receives; optionally fails or waits at a given tag.
class RecordingSink {
public:
    // The returned function refers to this object, so the sink must outlive the pipeline. In the
    // fixture it is a member while pipelines are locals of the test body, which are destroyed
    // first.
    DvEncodePipeline::Output Output() {
        return [this](uint64_t tag, const uint8_t* dv, size_t size) { return Receive(tag, dv, size); };
    }

    // These settings are written without the lock and belong before the first Submit, after which
    // the pipeline may call Receive. The value -1 matches no tag, because the comparison is made
    // in signed 64-bit.
    int failAtTag = -1;
    int failWith = 0;
    int holdAtTag = -1;  // the sink waits at this tag until Release
    std::function<void(uint64_t)> onFrame;

    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stays set for good, so a Release that comes before the sink reaches its tag is not lost
        // and the wait then returns at once.
        released_ = true;
        changed_.notify_all();
    }
    void WaitUntilHolding() {
        std::unique_lock<std::mutex> lock(mutex_);
        // Also stays set once the tag has been reached, so it does not matter whether the test or
        // the sink arrives first.
        changed_.wait(lock, [&] { return holding_; });
    }
    std::vector<uint64_t> Tags() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return tags_;
    }
    std::vector<Bytes> Frames() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    // Reads its flag without the lock, so it belongs after Drain, when no frame is on its way to
    // the sink.
    bool SawWrongSize() const { return wrongSize_; }

private:
    // Records the frame first, then holds if asked, then runs the callback, then answers. A frame
    // on which the sink holds, fails or aborts therefore still appears in Tags.
    int Receive(uint64_t tag, const uint8_t* dv, size_t size) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            tags_.push_back(tag);
            frames_.emplace_back(dv, dv + size);
            wrongSize_ = wrongSize_ || size != kDvBytes;
            if (static_cast<int64_t>(tag) == holdAtTag) {
                holding_ = true;
                changed_.notify_all();
                // Waiting gives up the mutex, so the test can call Tags or Release while the sink
                // is held.
                changed_.wait(lock, [&] { return released_; });
            }
        }
        // Called outside the braces that scope the lock, so the callback may take its time or call
        // into the pipeline without blocking the accessors.
        if (onFrame) onFrame(tag);
        return static_cast<int64_t>(tag) == failAtTag ? failWith : 0;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint64_t> tags_;
    std::vector<Bytes> frames_;
    bool wrongSize_ = false;
    bool holding_ = false;
    bool released_ = false;
};

class DvEncodePipelineTest : public ::testing::Test {
protected:
    std::unique_ptr<DvEncodePipeline> MakePipeline(int workers, int depth) {
        std::unique_ptr<DvEncodePipeline> pipeline;
        std::string why;
        EXPECT_EQ(DvEncodePipeline::Create(&pipeline, sink_.Output(), workers, depth, &why), 0) << why;
        return pipeline;
    }
    // Gives 1000, 1007, 1014 and so on. Tags that are neither frame numbers nor consecutive show
    // up a pipeline that delivers its own counter in place of the caller's value.
    static uint64_t TagOf(int index) { return 1000 + 7 * static_cast<uint64_t>(index); }

    RecordingSink sink_;
};

// Frames of every DIB format through one reused buffer, scribbled over as soon as Submit
// returns: the output must still be each frame's own encoding, in order.
TEST_F(DvEncodePipelineTest, DeliversEveryFrameInOrderIdenticalToTheFrameEncoder) {
    constexpr int kFrames = 18;
    auto reference = MakeEncoder();
    std::vector<Bytes> expected;
    for (int i = 0; i < kFrames; ++i) {
        expected.push_back(EncodeOne(*reference, PackedPicture(SyntheticBgr24(i))));
        if (i > 0) {
            // Two equal neighbours could be swapped without the comparison at the end noticing.
            ASSERT_NE(expected[i], expected[i - 1]) << "test frames must differ";
        }
    }

    // Eighteen frames pass through six slots, so slots are reused, and four workers let frames
    // finish out of order.
    auto pipeline = MakePipeline(4, 6);
    const size_t formats = std::size(kDibFormats);
    for (int i = 0; i < kFrames; ++i) {
        // The synthetic frame is a temporary that ends with this statement, which is enough
        // because Dib copies its pixels. With six formats, frame and format numbers share parity:
        // the noisy even frames use entries 0, 2 and 4, the flat ones 1, 3 and 5.
        Dib dib(SyntheticBgr24(i).data(), kDibFormats[i % formats]);
        ASSERT_EQ(pipeline->Submit(dib.picture, TagOf(i)), 0) << pipeline->LastError();
        std::fill(dib.bytes.begin(), dib.bytes.end(), 0x5A);  // the caller reuses its buffer at once
    }
    ASSERT_EQ(pipeline->Drain(), 0) << pipeline->LastError();

    const auto tags = sink_.Tags();
    const auto frames = sink_.Frames();
    // Ends the test on a wrong count, because the loop below indexes both vectors up to kFrames.
    ASSERT_EQ(tags.size(), size_t(kFrames));
    EXPECT_FALSE(sink_.SawWrongSize());
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(tags[i], TagOf(i)) << "position " << i;
        EXPECT_TRUE(frames[i] == expected[i]) << "frame " << i << " differs from DvFrameEncoder's";
    }
}

TEST_F(DvEncodePipelineTest, DrainWaitsForPartialWorkAndThePipelineGoesOn) {
    auto pipeline = MakePipeline(3, 4);
    EXPECT_EQ(pipeline->Drain(), 0);  // nothing submitted: returns at once

    const Bytes pixels = SyntheticBgr24(1);
    // Five frames for four slots, so the last Submit may have to wait until a slot comes free.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(pipeline->Submit(PackedPicture(pixels), TagOf(i)), 0);
    ASSERT_EQ(pipeline->Drain(), 0);
    EXPECT_EQ(sink_.Tags().size(), 5u);

    // A second batch without a Reset in between: after a successful Drain the pipeline simply
    // takes more work, and the earlier tags stay in the list.
    for (int i = 5; i < 8; ++i) ASSERT_EQ(pipeline->Submit(PackedPicture(pixels), TagOf(i)), 0);
    ASSERT_EQ(pipeline->Drain(), 0);
    const auto tags = sink_.Tags();
    ASSERT_EQ(tags.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tags[i], TagOf(i));
}

// The sink holds the first frame, so the slots fill and Submit blocks. Abort must wake it,
// drop the queued frames, and let the pipeline start over after Reset.
TEST_F(DvEncodePipelineTest, AbortWakesABlockedSubmitAndDropsQueuedFrames) {
    constexpr int kDepth = 3;
    sink_.holdAtTag = static_cast<int>(TagOf(0));
    auto pipeline = MakePipeline(2, kDepth);
    const Bytes pixels = SyntheticBgr24(2);

    std::atomic<int> accepted{0};
    // Starts at 1, a value the submitting thread does not store: it writes a negative code when
    // stopped, or 0 if all ten frames went through.
    std::atomic<int> stoppedWith{1};
    // Submitting needs a thread of its own, since it is meant to block while the test goes on to
    // abort.
    std::thread submitter([&] {
        for (int i = 0; i < 10; ++i) {
            const int ret = pipeline->Submit(PackedPicture(pixels), TagOf(i));
            if (ret < 0) {
                stoppedWith = ret;
                return;
            }
            ++accepted;
        }
        stoppedWith = 0;
    });
    sink_.WaitUntilHolding();
    while (accepted < kDepth) std::this_thread::yield();  // every slot taken: the next Submit blocks

    // Runs on another thread because the sink is held until Release below. If Abort waits for the
    // sink call in progress, calling it here would stop the test for good.
    std::thread aborter([&] { pipeline->Abort(); });
    submitter.join();  // returns while the sink still holds frame 0
    EXPECT_EQ(stoppedWith, kDvAborted);
    // Three frames and no more: the one in the sink still occupies its slot, so the fourth Submit
    // had to wait and was then turned away.
    EXPECT_EQ(accepted, kDepth);
    sink_.Release();
    aborter.join();

    EXPECT_EQ(sink_.Tags(), std::vector<uint64_t>{TagOf(0)}) << "no queued frame may reach the sink";
    // The aborted state lasts: Submit and Drain keep reporting it until Reset, after which frame
    // 60 goes through normally.
    EXPECT_EQ(pipeline->Submit(PackedPicture(pixels), TagOf(50)), kDvAborted);
    EXPECT_EQ(pipeline->Drain(), kDvAborted);

    pipeline->Reset();
    ASSERT_EQ(pipeline->Submit(PackedPicture(pixels), TagOf(60)), 0);
    ASSERT_EQ(pipeline->Drain(), 0);
    EXPECT_EQ(sink_.Tags().back(), TagOf(60));
}

// Held pictures are read in place: each is given back exactly once, after its encoding and
// before the sink sees it, and encodes as a copied one does.
TEST_F(DvEncodePipelineTest, HeldPicturesAreGivenBackOnceEncoded) {
    constexpr int kFrames = 8;
    auto reference = MakeEncoder();
    std::vector<Bytes> pixels;
    for (int i = 0; i < kFrames; ++i) pixels.push_back(SyntheticBgr24(i));
    // Built at its final size, because atomics can be neither copied nor moved and the vector
    // could not grow later.
    std::vector<std::atomic<int>> released(kFrames);
    std::atomic<bool> deliveredBeforeRelease{false};
    // Runs for each frame as the sink receives it and finds the frame by its tag. A release count
    // still at zero at that moment means the frame went out before its picture was given back.
    sink_.onFrame = [&](uint64_t tag) {
        for (int i = 0; i < kFrames; ++i) {
            if (TagOf(i) == tag && released[i].load() == 0) deliveredBeforeRelease = true;
        }
    };
    auto pipeline = MakePipeline(3, 4);
    for (int i = 0; i < kFrames; ++i) {
        // The index is captured by value, because the release callback may run after the loop has
        // moved on. The pixels stay in their vector, unchanged, until then.
        ASSERT_EQ(pipeline->SubmitHeld(PackedPicture(pixels[i]), TagOf(i), [&released, i] { ++released[i]; }), 0);
    }
    ASSERT_EQ(pipeline->Drain(), 0) << pipeline->LastError();
    EXPECT_FALSE(deliveredBeforeRelease.load()) << "a picture was still held when its frame went out";
    const auto frames = sink_.Frames();
    ASSERT_EQ(frames.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(released[i].load(), 1) << "frame " << i;
        EXPECT_TRUE(frames[i] == EncodeOne(*reference, PackedPicture(pixels[i]))) << "frame " << i;
    }
}

// Frames dropped by Abort give their pictures back too; a refused one stays the caller's.
TEST_F(DvEncodePipelineTest, HeldPicturesComeBackWhenDroppedAndNotWhenRefused) {
    sink_.holdAtTag = static_cast<int>(TagOf(0));
    auto pipeline = MakePipeline(1, 3);
    const Bytes pixels = SyntheticBgr24(3);
    std::atomic<int> released{0};
    const auto give = [&released] { ++released; };
    // Three frames fill the three slots exactly, so none of these calls has to wait although the
    // sink holds the first one.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(pipeline->SubmitHeld(PackedPicture(pixels), TagOf(i), give), 0);
    sink_.WaitUntilHolding();
    std::thread aborter([&] { pipeline->Abort(); });
    // Abort and Release run side by side, so it is open how many of the remaining frames are
    // delivered and how many dropped. The count of three must hold either way.
    sink_.Release();
    aborter.join();
    EXPECT_EQ(released.load(), 3) << "every held picture comes back, delivered or dropped";

    RgbPicture bad = PackedPicture(pixels);
    bad.width = 640;
    // Without the Reset, the earlier abort could be what turns the next picture away, and the
    // refusal would say nothing about its width.
    pipeline->Reset();
    EXPECT_EQ(pipeline->SubmitHeld(bad, TagOf(9), give), kDvInvalidArgument);
    // Sends one copied frame through to the end, so a late release of the refused picture would
    // have had time to raise the count.
    EXPECT_EQ(pipeline->Submit(PackedPicture(pixels), TagOf(10)), 0);
    ASSERT_EQ(pipeline->Drain(), 0);
    EXPECT_EQ(released.load(), 3) << "a refused picture was given back";
}

TEST_F(DvEncodePipelineTest, AbortFromInsideTheSinkStopsDeliveryAndSubmitFromThereIsRefused) {
    DvEncodePipeline* pipeline = nullptr;
    std::atomic<int> submitFromSink{1};
    sink_.onFrame = [&](uint64_t tag) {
        // Acts on the second frame only. Receive has already recorded that frame, so it belongs in
        // the expected tags, while the frames after it must not appear.
        if (tag != TagOf(1)) return;
        const Bytes pixels = SyntheticBgr24(0);
        submitFromSink = pipeline->Submit(PackedPicture(pixels), 99);
        pipeline->Abort();
    };
    auto owned = MakePipeline(3, 8);
    // Set before the first Submit, so the callback, which runs only once frames flow, does not see
    // the null pointer.
    pipeline = owned.get();
    const Bytes pixels = SyntheticBgr24(3);
    // The results are ignored on purpose: the abort may land while this loop is still running, and
    // the later calls are then refused.
    for (int i = 0; i < 8; ++i) pipeline->Submit(PackedPicture(pixels), TagOf(i));

    EXPECT_EQ(pipeline->Drain(), kDvAborted);
    EXPECT_EQ(sink_.Tags(), (std::vector<uint64_t>{TagOf(0), TagOf(1)}));
    EXPECT_EQ(submitFromSink, kDvInvalidArgument);
}

// Whatever got through before the pipeline went away came in order.
TEST_F(DvEncodePipelineTest, DestroyingWithFramesQueuedStopsCleanly) {
    // The sink holds the first frame until the pipeline is being destroyed, so the others are
    // still queued or being encoded when it goes.
    std::atomic<bool> inSink{false}, destroying{false};
    sink_.onFrame = [&](uint64_t tag) {
        if (tag != TagOf(0)) return;
        inSink = true;
        dvtest::Eventually([&] { return destroying.load(); });
    };
    const Bytes pixels = SyntheticBgr24(4);
    auto pipeline = MakePipeline(2, 8);
    // Eight slots take all eight frames without waiting, although the first one stays in the sink.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(pipeline->Submit(PackedPicture(pixels), TagOf(i)), 0);
    ASSERT_TRUE(dvtest::Eventually([&] { return inSink.load(); })) << "the first frame never reached the sink";
    std::atomic<pid_t> destroyer{0};
    std::thread destruction([&] {
        // Published before the reset begins, so the test can observe this thread while it is
        // inside the destructor.
        destroyer = dvtest::KernelThreadId();
        pipeline.reset();
    });
    EXPECT_TRUE(dvtest::Eventually([&] { return destroyer.load() != 0; }) && dvtest::ThreadBlocks(destroyer))
        << "the destruction did not wait for the sink call in progress";
    // Lets the sink return. It comes after the blocking check, because otherwise the destruction
    // could finish before it was seen to wait.
    destroying = true;
    destruction.join();
    const auto tags = sink_.Tags();
    EXPECT_LE(tags.size(), 8u);
    // How many frames got out depends on timing, so only the order is fixed: the tags must be 0,
    // 1, 2 and so on without a gap.
    for (size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(tags[i], TagOf(static_cast<int>(i)));
}

struct SinkFailure {
    const char* name;
    int sinkReturns;
    int reported;
};

class DvEncodePipelineSinkFailureTest : public DvEncodePipelineTest,
                                        public ::testing::WithParamInterface<SinkFailure> {};

TEST_P(DvEncodePipelineSinkFailureTest, IsReportedByLaterCallsAndStopsDelivery) {
    // Tag 1014, the third frame. With two workers and three slots, later frames may already be
    // encoded or queued when it fails, and they must not be delivered.
    sink_.failAtTag = static_cast<int>(TagOf(2));
    sink_.failWith = GetParam().sinkReturns;
    auto pipeline = MakePipeline(2, 3);
    const Bytes pixels = SyntheticBgr24(5);

    int firstFailure = 0;
    // Which Submit first reports the failure depends on timing, so the loop stops at the first
    // non-zero result, and the code is compared only if there was one.
    for (int i = 0; i < 12 && firstFailure == 0; ++i) firstFailure = pipeline->Submit(PackedPicture(pixels), TagOf(i));
    const int drained = pipeline->Drain();
    if (firstFailure != 0) {
        EXPECT_EQ(firstFailure, GetParam().reported);
    }
    EXPECT_EQ(drained, GetParam().reported);
    EXPECT_EQ(pipeline->Submit(PackedPicture(pixels), TagOf(40)), GetParam().reported);
    EXPECT_EQ(sink_.Tags(), (std::vector<uint64_t>{TagOf(0), TagOf(1), TagOf(2)}));
    // The reason must name the frame that failed by the caller's own tag, here 1014.
    EXPECT_NE(pipeline->LastError().find(std::to_string(TagOf(2))), std::string::npos)
        << "reason given: " << pipeline->LastError();

    pipeline->Reset();
    ASSERT_EQ(pipeline->Submit(PackedPicture(pixels), TagOf(41)), 0);
    EXPECT_EQ(pipeline->Drain(), 0);
    EXPECT_EQ(sink_.Tags().back(), TagOf(41));
}

// A negative sink result reaches the caller unchanged. A positive one is no error code, so it is
// reported as kDvDownstreamFailed.
INSTANTIATE_TEST_SUITE_P(SinkResults, DvEncodePipelineSinkFailureTest,
                         ::testing::Values(SinkFailure{"NegativeCodePassesThrough", -5, -5},
                                           SinkFailure{"PositiveCodeIsDownstreamFailed", 1, kDvDownstreamFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusals that concern the picture; the pipeline owns its output buffers.
std::vector<Refusal> PictureRefusals() {
    std::vector<Refusal> cases;
    for (const Refusal& r : kRefusals) {
        // Keeps the ten cases that spoil the picture and leaves out the three about the output
        // buffer, which Submit has no parameter for.
        if (r.outSize == kDvBytes && !r.nullOutput) cases.push_back(r);
    }
    return cases;
}

class DvEncodePipelineRefusalTest : public DvEncodePipelineTest,
                                    public ::testing::WithParamInterface<Refusal> {};

// A picture the encoder would refuse is refused at Submit, before anything is queued.
TEST_P(DvEncodePipelineRefusalTest, RefusesTheBadPictureAndGoesOn) {
    const Refusal& r = GetParam();
    auto pipeline = MakePipeline(2, 2);
    const Bytes pixels = SyntheticBgr24(6);
    RgbPicture picture = PackedPicture(pixels);
    r.spoilPicture(picture);

    EXPECT_EQ(pipeline->Submit(picture, TagOf(0)), kDvInvalidArgument);
    EXPECT_NE(pipeline->LastError().find(r.reasonMentions), std::string::npos)
        << "reason given: " << pipeline->LastError();
    ASSERT_EQ(pipeline->Submit(PackedPicture(pixels), TagOf(1)), 0);
    EXPECT_EQ(pipeline->Drain(), 0);
    // Tag 1 alone: the refused picture left nothing behind that would be delivered or would hold
    // up the good frame.
    EXPECT_EQ(sink_.Tags(), std::vector<uint64_t>{TagOf(1)});
}

INSTANTIATE_TEST_SUITE_P(BadInput, DvEncodePipelineRefusalTest, ::testing::ValuesIn(PictureRefusals()),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadPipelineCounts {
    const char* name;
    // The braces below fill this as workers, slice threads, depth, so {2, 1, 4} means two workers
    // with one slice thread each and four slots.
    DvThreadPlan plan;
    bool withSink;
};

class DvEncodePipelineCreateTest : public ::testing::TestWithParam<BadPipelineCounts> {};

TEST_P(DvEncodePipelineCreateTest, RefusesWithAReason) {
    const auto& c = GetParam();
    std::unique_ptr<DvEncodePipeline> pipeline;
    std::string why;
    // A default-constructed function is empty, which is how the NoSink case passes no sink at all.
    DvEncodePipeline::Output sink;
    if (c.withSink) sink = [](uint64_t, const uint8_t*, size_t) { return 0; };
    EXPECT_EQ(DvEncodePipeline::Create(&pipeline, sink, c.plan, &why), kDvInvalidArgument);
    EXPECT_EQ(pipeline, nullptr);
    EXPECT_FALSE(why.empty());
}

// Each case has one fault in an otherwise workable plan, with values at both ends: zero as too few
// and 1000 as too many.
INSTANTIATE_TEST_SUITE_P(
    BadCounts, DvEncodePipelineCreateTest,
    ::testing::Values(BadPipelineCounts{"NoSink", {2, 1, 4}, false},
                      BadPipelineCounts{"NoWorkers", {0, 1, 4}, true},
                      BadPipelineCounts{"NoSliceThreads", {2, 0, 4}, true},
                      BadPipelineCounts{"NoSlots", {2, 1, 0}, true},
                      BadPipelineCounts{"ThousandWorkers", {1000, 1, 4}, true},
                      BadPipelineCounts{"ThousandSlots", {2, 1, 1000}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// hardware_concurrency() may say 0 (unknown) or 1; the plan must still run frames.
TEST(DvThreadPlanTest, EveryMachineGetsAWorkingPlanThatUsesItsThreads) {
    for (unsigned threads : {0u, 1u, 2u, 15u, 64u}) {
        const DvThreadPlan plan = DvThreadPlan::ForHardwareThreads(threads);
        SCOPED_TRACE("hardware threads " + std::to_string(threads));
        EXPECT_GE(plan.workers, 1);
        // Zero counts as one thread. The product of workers and slice threads must not exceed the
        // machine's threads nor fall below half of them, rounded down: 7 to 15 for 15 threads, 32
        // to 64 for 64.
        EXPECT_LE(plan.workers * plan.sliceThreads, static_cast<int>(std::max(1u, threads)));
        EXPECT_GE(plan.workers * plan.sliceThreads, static_cast<int>(std::max(1u, threads)) / 2);
        // A frame in the sink still takes up a slot, so with depth equal to workers one worker
        // would have nothing to encode meanwhile.
        EXPECT_GE(plan.depth, plan.workers + 1) << "a worker must find work while one frame is in the sink";
    }
}

}  // namespace
}  // namespace dvmedia
