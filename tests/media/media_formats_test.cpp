// The format side of the media filters: which media types they accept, what they derive
// from them for the AVI file, how the converter moves pixels, and how file names convert.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/dv_facts.h"
#include "platform/support/riff_layout.h"
#include "platform/support/errno_map.h"
#include "platform/media/filters/mux_stream_format.h"
#include "platform/media/filters/rgb_converter.h"
#include "platform/media/filters/video_media_types.h"

namespace dvmedia {
namespace {

// An AM_MEDIA_TYPE over a format block the test owns.
struct TestType {
    // The pbFormat pointer in here borrows the buffer of `format`. Moving a TestType keeps it
    // valid, because the moved vector takes its buffer along. A copy would still point into the
    // original's block until Sync() is called on it.
    AM_MEDIA_TYPE mt{};
    std::vector<uint8_t> format;

    TestType(const GUID& major, const GUID& sub, const GUID& formatType, std::vector<uint8_t> block)
        : format(std::move(block)) {
        mt.majortype = major;
        mt.subtype = sub;
        mt.formattype = formatType;
        Sync();
    }
    // Must run after anything that changes the size of `format`, since a resize can move the
    // buffer and leaves cbFormat stale. Edits inside the block, as through Vih(), need no call.
    void Sync() {
        mt.cbFormat = static_cast<ULONG>(format.size());
        // A cleared vector may still return a non-null data(), so the empty case is forced to null
        // to give a type that really has no block.
        mt.pbFormat = format.empty() ? nullptr : format.data();
    }
    // A view straight into the block that `mt` points to, so a write here is seen by the next
    // reader of the type. The block must hold at least a whole VIDEOINFOHEADER.
    VIDEOINFOHEADER& Vih() { return *reinterpret_cast<VIDEOINFOHEADER*>(format.data()); }
    WAVEFORMATEX Wfx() const {
        WAVEFORMATEX wfx{};
        std::memcpy(&wfx, format.data(), std::min(format.size(), sizeof wfx));
        return wfx;
    }
};

TestType RgbType(RgbKind kind, int width, int height, bool bottomUp) {
    RgbVideoFormat format;
    format.kind = kind;
    format.width = width;
    format.height = height;
    format.bottomUp = bottomUp;
    // One NTSC frame in 100 ns units: 10,000,000 * 1001 / 30000 = 333666.67, rounded up.
    format.avgTimePerFrame = 333667;
    return TestType(MEDIATYPE_Video, SubtypeOf(kind), FORMAT_VideoInfo, MakeRgbVideoInfo(format));
}

TestType DvType() {
    VIDEOINFOHEADER vih = MakeNtscDvVideoInfo();
    std::vector<uint8_t> block(sizeof vih);
    std::memcpy(block.data(), &vih, sizeof vih);
    return TestType(MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, block);
}

TestType PcmType(uint32_t rate, uint16_t channels, uint16_t bits) {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = bits;
    // The two derived fields must agree with the others or the type is refused as sound. For 32000
    // Hz, 2 channels and 16 bits the block is 2 * 16 / 8 = 4 bytes and the byte rate 32000 * 4 =
    // 128000.
    wfx.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    std::vector<uint8_t> block(sizeof wfx);
    std::memcpy(block.data(), &wfx, sizeof wfx);
    return TestType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, block);
}

// ---- RGB video types --------------------------------------------------------------------

TEST(RgbVideoTypes, BuiltTypesReadBackWithTheirOrientation) {
    for (RgbKind kind : {RgbKind::Rgb24, RgbKind::Rgb32, RgbKind::Rgb555, RgbKind::Rgb565}) {
        for (bool bottomUp : {true, false}) {
            TestType type = RgbType(kind, 720, 480, bottomUp);
            RgbVideoFormat read;
            ASSERT_TRUE(ReadRgbVideoType(type.mt, &read)) << BitsPerPixel(kind);
            EXPECT_EQ(read.kind, kind);
            EXPECT_EQ(read.width, 720);
            EXPECT_EQ(read.height, 480);
            // A bitmap header stores orientation as the sign of biHeight, positive for bottom-up.
            // The reader has to split that into a positive height and a flag, which is why the
            // height is expected to be 480 both ways.
            EXPECT_EQ(read.bottomUp, bottomUp);
            EXPECT_EQ(type.Vih().bmiHeader.biSizeImage, read.ImageBytes());
        }
    }
}

// Rows are padded to a multiple of four bytes. Three 16-bit pixels take 6 bytes and become 8,
// while five 32-bit pixels take 20 and need no padding.
TEST(RgbVideoTypes, StrideRoundsRowsToWholeWords) {
    EXPECT_EQ(DibStride(720, RgbKind::Rgb24), 2160);
    EXPECT_EQ(DibStride(21, RgbKind::Rgb24), 64);   // 63 bytes of pixels
    EXPECT_EQ(DibStride(3, RgbKind::Rgb555), 8);
    EXPECT_EQ(DibStride(5, RgbKind::Rgb32), 20);
}

struct BadRgbCase {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(TestType&);
};

TEST(RgbVideoTypes, MalformedTypesAreRefused) {
    // Each entry breaks one property of a type that is otherwise accepted. The 60-byte block ends
    // inside the bitmap header, which starts at byte 48, so width and height are still present and
    // the length itself has to be checked. INT32_MIN has no positive counterpart in 32 bits, so a
    // reader that simply negates a top-down height would overflow.
    const BadRgbCase cases[] = {
        {"audio major type", [](TestType& t) { t.mt.majortype = MEDIATYPE_Audio; }},
        {"unknown subtype", [](TestType& t) { t.mt.subtype = MEDIASUBTYPE_dvsd; }},
        {"no format block", [](TestType& t) { t.format.clear(); t.Sync(); }},
        {"short format block", [](TestType& t) { t.format.resize(60); t.Sync(); }},
        {"wrong format type", [](TestType& t) { t.mt.formattype = FORMAT_WaveFormatEx; }},
        {"bit count of another subtype", [](TestType& t) { t.Vih().bmiHeader.biBitCount = 32; }},
        {"compressed bitmap", [](TestType& t) { t.Vih().bmiHeader.biCompression = MAKEFOURCC('d', 'v', 's', 'd'); }},
        {"zero width", [](TestType& t) { t.Vih().bmiHeader.biWidth = 0; }},
        {"negative width", [](TestType& t) { t.Vih().bmiHeader.biWidth = -720; }},
        {"zero height", [](TestType& t) { t.Vih().bmiHeader.biHeight = 0; }},
        {"absurd height", [](TestType& t) { t.Vih().bmiHeader.biHeight = 0x7FFFFFFF; }},
        {"absurd top-down height", [](TestType& t) { t.Vih().bmiHeader.biHeight = INT32_MIN; }},
    };
    for (const BadRgbCase& c : cases) {
        // Built anew for each case, so the damage from one entry can't be what makes the next one
        // fail.
        TestType type = RgbType(RgbKind::Rgb24, 720, 480, true);
        c.spoil(type);
        RgbVideoFormat read;
        EXPECT_FALSE(ReadRgbVideoType(type.mt, &read)) << c.what;
    }
}

// ---- DV and PCM, and what the multiplexer makes of them --------------------------------------

TEST(DvVideoType, EncoderOutputTypeIsNtscDvsd) {
    TestType type = DvType();
    DvVideoFormat dv;
    ASSERT_TRUE(ReadDvVideoType(type.mt, &dv));
    EXPECT_EQ(dv.width, 720);
    EXPECT_EQ(dv.height, 480);
    EXPECT_EQ(dv.frameBytes, 120000u);
    EXPECT_EQ(dv.avgTimePerFrame, 333667);
    EXPECT_EQ(dv.bmi.biCompression, MAKEFOURCC('d', 'v', 's', 'd'));
    EXPECT_EQ(dv.bmi.biSizeImage, 120000u);

    // Vih() edits the block in place, so `type.mt` carries the new height without a Sync().
    type.Vih().bmiHeader.biHeight = 400;
    EXPECT_FALSE(ReadDvVideoType(type.mt, &dv)) << "no DV system has 400 lines";
    // Restores the 480 lines, so that the compression field is the one thing wrong in the next
    // check. The assignment moves the block in, which keeps pbFormat valid.
    type = DvType();
    type.Vih().bmiHeader.biCompression = BI_RGB;
    EXPECT_FALSE(ReadDvVideoType(type.mt, &dv));
}

TEST(MuxStreamFormats, DvVideoBecomesA2997VidsDvsdStream) {
    TestType type = DvType();
    MuxStreamFormat format;
    ASSERT_TRUE(ReadMuxStreamFormat(type.mt, &format));
    EXPECT_TRUE(format.isVideo);
    EXPECT_EQ(format.desc.fccType, dvsupport::riff::kVids);
    EXPECT_EQ(format.desc.fccHandler, dvsupport::riff::Fourcc('d', 'v', 's', 'd'));
    EXPECT_EQ(format.desc.scale, 1001u);
    EXPECT_EQ(format.desc.rate, 30000u);
    // Zero is AVI's mark for samples of varying size, where each frame is a chunk of its own.
    // Sound below has its block size here instead.
    EXPECT_EQ(format.desc.sampleSize, 0u);
    // The stream format in the file is the bare bitmap header, without the timing and rectangles
    // that precede it in VIDEOINFOHEADER.
    EXPECT_EQ(format.desc.format.size(), sizeof(BITMAPINFOHEADER));
    // 1001 / 30000 s is 33366.67 microseconds, so the value is rounded to nearest rather than cut.
    EXPECT_EQ(format.MicroSecPerFrame(), 33367u);
    // Start times must come from scale and rate, not from adding up a rounded period. 30000 frames
    // of 333667 would give 10,010,010,000 units, 1 ms past the exact 10,010,000,000.
    EXPECT_EQ(format.StartOfUnit(30000), 30000ll * 333666 + 20000) << "1001 s exactly";
}

TEST(MuxStreamFormats, FramePeriodsMapToTheirRates) {
    struct Case { REFERENCE_TIME period; uint32_t frameBytes, scale, rate; };
    // 333333 is an exact 30 per second, yet it maps to the NTSC rate like 333667. 330000 is near
    // neither standard and becomes the reduced fraction 330000 / 10,000,000 = 33 / 1000. With a
    // period of zero the frame size decides: 144000 bytes means 25 per second, 120000 means 30000
    // / 1001.
    const Case cases[] = {
        {333667, 120000, 1001, 30000}, {333333, 120000, 1001, 30000}, {330000, 120000, 33, 1000},
        {400000, 144000, 1, 25},       {0, 144000, 1, 25},            {0, 120000, 1001, 30000},
    };
    for (const Case& c : cases) {
        uint32_t scale = 0, rate = 0;
        FrameRateOf(c.period, c.frameBytes, &scale, &rate);
        EXPECT_EQ(scale, c.scale) << c.period;
        EXPECT_EQ(rate, c.rate) << c.period;
    }
}

TEST(MuxStreamFormats, PcmBecomesAudsStreamCountedInSampleFrames) {
    TestType type = PcmType(32000, 2, 16);
    MuxStreamFormat format;
    ASSERT_TRUE(ReadMuxStreamFormat(type.mt, &format));
    EXPECT_FALSE(format.isVideo);
    EXPECT_EQ(format.desc.fccType, dvsupport::riff::kAuds);
    EXPECT_EQ(format.desc.scale, 4u) << "dwScale is the block size";
    // Rate over scale still gives sample frames per second: 128000 / 4 = 32000.
    EXPECT_EQ(format.desc.rate, 128000u) << "dwRate is the byte rate";
    EXPECT_EQ(format.desc.sampleSize, 4u);
    EXPECT_EQ(format.blockAlign, 4u);
    // Equal to the byte rate, so one chunk holds at most a second of this sound.
    EXPECT_EQ(format.maxChunkBytes, 128000u);
    // 16016 / 32000 is 0.5005 s, the same as 15 * 1001 / 30000, so picture and sound meet here
    // without a rounding error.
    EXPECT_EQ(format.StartOfUnit(16016), 5005000) << "16016 samples are 15 NTSC frames";
}

TEST(MuxStreamFormats, InconsistentOrNonPcmSoundIsRefused) {
    // The entries change one field and leave the rest, so a block align of 3 contradicts 2 * 16 /
    // 8 = 4. Cutting the block to 14 bytes removes wBitsPerSample, which starts at that offset.
    const std::vector<std::pair<const char*, void (*)(TestType&)>> cases = {
        {"block align off", [](TestType& t) { reinterpret_cast<WAVEFORMATEX*>(t.format.data())->nBlockAlign = 3; }},
        {"byte rate off", [](TestType& t) { reinterpret_cast<WAVEFORMATEX*>(t.format.data())->nAvgBytesPerSec = 1; }},
        {"not PCM", [](TestType& t) { reinterpret_cast<WAVEFORMATEX*>(t.format.data())->wFormatTag = 0x55; }},
        {"no channels", [](TestType& t) { reinterpret_cast<WAVEFORMATEX*>(t.format.data())->nChannels = 0; }},
        {"12-bit samples", [](TestType& t) { reinterpret_cast<WAVEFORMATEX*>(t.format.data())->wBitsPerSample = 12; }},
        {"short block", [](TestType& t) { t.format.resize(14); t.Sync(); }},
        {"video major type", [](TestType& t) { t.mt.majortype = MEDIATYPE_Video; }},
    };
    for (const auto& [what, spoil] : cases) {
        TestType type = PcmType(32000, 2, 16);
        spoil(type);
        MuxStreamFormat format;
        EXPECT_FALSE(ReadMuxStreamFormat(type.mt, &format)) << what;
    }
    TestType mono8 = PcmType(48000, 1, 8);
    MuxStreamFormat format;
    EXPECT_TRUE(ReadMuxStreamFormat(mono8.mt, &format)) << "any consistent PCM is muxed";
}

// ---- Pixel conversion ------------------------------------------------------------------------

// A 3 x 2 picture, top row first: the colours a converter gets wrong first.
struct Pixel { uint8_t r, g, b; };
// The two rows differ, so a flipped picture shows up. The last pixel has three unequal, partial
// channels, which exposes swapped channels and the loss from 5-bit storage.
const Pixel kPicture[2][3] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
    {{255, 255, 255}, {0, 0, 0}, {128, 64, 32}},
};

// Builds the picture independently of the converter, serving both as its source and as the
// expected result.
std::vector<uint8_t> Encode(RgbKind kind, bool bottomUp) {
    const int64_t stride = DibStride(3, kind);
    // The filler marks row padding: three 24-bit pixels use 9 bytes of a 12-byte row.
    std::vector<uint8_t> bytes(stride * 2, 0xEE);
    for (int y = 0; y < 2; ++y) {
        // In a bottom-up image the top picture row is stored last, so y = 0 lands in memory row 1.
        uint8_t* row = bytes.data() + stride * (bottomUp ? 1 - y : y);
        for (int x = 0; x < 3; ++x) {
            const Pixel p = kPicture[y][x];
            switch (kind) {
            case RgbKind::Rgb24: row[x * 3] = p.b; row[x * 3 + 1] = p.g; row[x * 3 + 2] = p.r; break;
            case RgbKind::Rgb32: row[x * 4] = p.b; row[x * 4 + 1] = p.g; row[x * 4 + 2] = p.r; row[x * 4 + 3] = 0; break;
            case RgbKind::Rgb555: {
                // Five bits per channel, stored low byte first. The pixel 128, 64, 32 gives 16 <<
                // 10 | 8 << 5 | 4 = 0x4104, so the bytes are 04 41.
                const unsigned w = (p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3);
                row[x * 2] = w & 0xFF; row[x * 2 + 1] = w >> 8; break;
            }
            case RgbKind::Rgb565: {
                // Green keeps six bits here, so 128, 64, 32 gives 16 << 11 | 16 << 5 | 4 = 0x8204.
                const unsigned w = (p.r >> 3) << 11 | (p.g >> 2) << 5 | (p.b >> 3);
                row[x * 2] = w & 0xFF; row[x * 2 + 1] = w >> 8; break;
            }
            }
        }
    }
    return bytes;
}

TEST(RgbConversion, EveryLayoutAndOrientationKeepsThePictureUpright) {
    for (RgbKind in : {RgbKind::Rgb24, RgbKind::Rgb32, RgbKind::Rgb555, RgbKind::Rgb565}) {
        for (RgbKind out : {RgbKind::Rgb24, RgbKind::Rgb32}) {
            for (bool inUp : {true, false}) {
                for (bool outUp : {true, false}) {
                    const std::vector<uint8_t> source = Encode(in, inUp);
                    // The fill differs from what Encode writes, so bytes the converter skips are
                    // noticed. That includes the fourth byte of a 32-bit pixel, which must come
                    // out as 0.
                    std::vector<uint8_t> target(DibStride(3, out) * 2, 0x55);
                    const RgbImageView view{source.data(), 3, 2, DibStride(3, in), inUp, in};
                    const RgbImageTarget into{target.data(), 3, 2, DibStride(3, out), outUp, out};
                    ASSERT_TRUE(ConvertRgbImage(view, into));
                    // 5-bit channels keep their top bits, widened by repetition.
                    const bool exact = in == RgbKind::Rgb24 || in == RgbKind::Rgb32;
                    std::vector<uint8_t> expected = Encode(out, outUp);
                    for (size_t i = 0; i < expected.size(); ++i) {
                        // Padding content is not part of the contract, so it is left out: bytes 9
                        // to 11 of each 24-bit row. A 32-bit row has none, and all its 12 bytes
                        // are compared.
                        const bool pad = (i % DibStride(3, out)) >= static_cast<size_t>(3 * BitsPerPixel(out) / 8);
                        if (pad) continue;
                        // Dropping three low bits can move a channel by at most 7. For example,
                        // 128 is stored as 16 and widened to 16 << 3 | 16 >> 2 = 132.
                        const int tolerance = exact ? 0 : 7;
                        EXPECT_NEAR(target[i], expected[i], tolerance)
                            << "in " << BitsPerPixel(in) << (inUp ? " up" : " down") << " out "
                            << BitsPerPixel(out) << (outUp ? " up" : " down") << " byte " << i;
                    }
                }
            }
        }
    }
}

// A plain shift would turn the 5-bit maximum 31 into 248 and leave white slightly grey. Repeating
// the top bits gives 248 | 7 = 255, and for 6-bit green 252 | 3 = 255.
TEST(RgbConversion, FullIntensityStaysFull) {
    const uint8_t white555[2] = {0xFF, 0x7F};
    const uint8_t white565[2] = {0xFF, 0xFF};
    // Class template deduction turns the arrays into pointers, so both pairs have the same type,
    // as the braced list requires.
    for (const auto& [kind, pixel] : {std::pair{RgbKind::Rgb555, white555}, std::pair{RgbKind::Rgb565, white565}}) {
        uint8_t source[4] = {pixel[0], pixel[1], 0, 0};
        uint8_t target[4] = {};
        ASSERT_TRUE(ConvertRgbImage({source, 1, 1, 4, true, kind}, {target, 1, 1, 4, true, RgbKind::Rgb24}));
        EXPECT_EQ(target[0], 255);
        EXPECT_EQ(target[1], 255);
        EXPECT_EQ(target[2], 255);
    }
}

// The checks have to come before the first write, since a refused call must leave the caller's
// buffer as it was. Each call below gets one target property wrong.
TEST(RgbConversion, MismatchedPicturesAreRefusedUntouched) {
    std::vector<uint8_t> source(DibStride(3, RgbKind::Rgb24) * 2, 1);
    std::vector<uint8_t> target(DibStride(3, RgbKind::Rgb32) * 2, 9);
    const RgbImageView view{source.data(), 3, 2, DibStride(3, RgbKind::Rgb24), true, RgbKind::Rgb24};
    EXPECT_FALSE(ConvertRgbImage(view, {target.data(), 2, 2, 12, true, RgbKind::Rgb32})) << "width";
    EXPECT_FALSE(ConvertRgbImage(view, {target.data(), 3, 1, 12, true, RgbKind::Rgb32})) << "height";
    // Three 32-bit pixels need 12 bytes, so rows 8 bytes apart would overlap.
    EXPECT_FALSE(ConvertRgbImage(view, {target.data(), 3, 2, 8, true, RgbKind::Rgb32})) << "stride";
    EXPECT_FALSE(ConvertRgbImage(view, {target.data(), 3, 2, 12, true, RgbKind::Rgb555})) << "16-bit out";
    EXPECT_FALSE(ConvertRgbImage(view, {nullptr, 3, 2, 12, true, RgbKind::Rgb32})) << "no target";
    EXPECT_EQ(target, std::vector<uint8_t>(target.size(), 9));
}

// ---- File names and errors ---------------------------------------------------------------------

TEST(ErrorMapping, FileSystemFailuresKeepTheirMeaning) {
    EXPECT_EQ(dvsupport::HresultFromErrno(0), S_OK);
    EXPECT_EQ(dvsupport::HresultFromErrno(ENOSPC), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    // A file that has hit its size limit is reported like a full disk, so callers have one case to
    // handle.
    EXPECT_EQ(dvsupport::HresultFromErrno(EFBIG), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    EXPECT_EQ(dvsupport::HresultFromErrno(EACCES), E_ACCESSDENIED);
    EXPECT_EQ(dvsupport::HresultFromErrno(ENOTDIR), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(dvsupport::HresultFromErrno(ENOMEM), E_OUTOFMEMORY);
    EXPECT_EQ(dvsupport::HresultFromErrno(EINVAL), E_INVALIDARG);
    // The exact code is left open; what matters is that an I/O error never reads as success.
    EXPECT_TRUE(FAILED(dvsupport::HresultFromErrno(EIO)));
}

}  // namespace
}  // namespace dvmedia
