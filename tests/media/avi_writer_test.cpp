// AviWriter: files written through a pwrite sink and read back with ffprobe/ffmpeg and with an
// independent RIFF walker; refusals of bad input; sink failures.
#include "platform/media/avi/avi_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/dv_facts.h"
#include "platform/support/riff_layout.h"
#include "tests/media/avi_file_expectations.h"
#include "tests/media/avi_riff_walker.h"
#include "tests/media/avi_test_support.h"

namespace dvmedia {

namespace riff = dvsupport::riff;
namespace {

using avitest::Bytes;

using avitest::kNtscMicroSecPerFrame;
constexpr int kSuiteFrames = 40;
constexpr uint64_t kOneMegabyte = 1000000;

// One chunk as the multiplexer hands it over.
struct PlannedChunk {
    unsigned stream;
    const Bytes* data;
};

// Frame k's video, then frame k's sound: the time order the multiplexer produces.
std::vector<PlannedChunk> Interleave(const std::vector<Bytes>& video, const std::vector<Bytes>* audio, int frames) {
    std::vector<PlannedChunk> plan;
    for (int k = 0; k < frames; ++k) {
        plan.push_back({0, &video[k]});
        if (audio != nullptr) plan.push_back({1, &(*audio)[k]});
    }
    return plan;
}

// Writes `plan` and finishes; returns the first failure or 0.
int WritePlan(AviWriter& writer, const std::vector<AviStreamDesc>& streams, const std::vector<PlannedChunk>& plan) {
    if (const int r = writer.Begin(streams, kNtscMicroSecPerFrame); r != 0) return r;
    for (const PlannedChunk& chunk : plan) {
        if (const int r = writer.WriteChunk(chunk.stream, chunk.data->data(), chunk.data->size()); r != 0) return r;
    }
    return writer.Finish();
}

std::vector<std::vector<const Bytes*>> ChunksPerStream(const std::vector<PlannedChunk>& plan, size_t streams) {
    std::vector<std::vector<const Bytes*>> perStream(streams);
    for (const PlannedChunk& chunk : plan) perStream[chunk.stream].push_back(chunk.data);
    return perStream;
}

// Real DV frames and sound, made once for every test of the suite.
class AviWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        toolProblem_ = avitest::MissingTools();
        if (!toolProblem_.empty()) {
            toolProblem_ = "missing on PATH: " + toolProblem_ + "(install ffmpeg, see setup.sh)";
            return;
        }
        avitest::TempDir dir;
        frames_ = avitest::MakeDvFrames(kSuiteFrames, dir.Path(), &toolProblem_);
        pcm_ = avitest::MakePcmBlocks(kSuiteFrames, 20240613);
    }

    void SetUp() override {
        ASSERT_EQ(toolProblem_, "");
        ASSERT_TRUE(!dir_.Path().empty());
        ASSERT_EQ(frames_.size(), static_cast<size_t>(kSuiteFrames));
    }

    static std::vector<AviStreamDesc> DvWithSound() { return {avitest::DvVideoDesc(), avitest::PcmDesc(32000, 2, 16)}; }

    static std::string toolProblem_;
    static std::vector<Bytes> frames_;
    static std::vector<Bytes> pcm_;
    avitest::TempDir dir_;
};

std::string AviWriterTest::toolProblem_;
std::vector<Bytes> AviWriterTest::frames_;
std::vector<Bytes> AviWriterTest::pcm_;

// Counts sink calls and keeps the file in memory.
class MemorySink {
public:
    PositionedWrite Sink() {
        return [this](uint64_t offset, const void* data, size_t size) {
            ++calls;
            if (image.size() < offset + size) image.resize(offset + size);
            std::copy_n(static_cast<const uint8_t*>(data), size, image.begin() + offset);
            return 0;
        };
    }
    int calls = 0;
    Bytes image;
};

// ---- Round trips ----------------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    uint64_t riffLimit;
    int frames;
    bool withSound;
    bool expectSeveralRiffs;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class AviRoundTripTest : public AviWriterTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(AviRoundTripTest, FfmpegReadsBackEveryFrameAndSample) {
    const RoundTripCase& c = GetParam();
    AviWriterConfig config;
    config.riffLimit = c.riffLimit;
    std::vector<AviStreamDesc> descs = DvWithSound();
    if (!c.withSound) descs.pop_back();
    const std::vector<Bytes> video(frames_.begin(), frames_.begin() + c.frames);
    const std::vector<Bytes> sound(pcm_.begin(), pcm_.begin() + c.frames);
    const auto plan = Interleave(video, c.withSound ? &sound : nullptr, c.frames);

    const std::string path = dir_.File("out.avi");
    uint64_t bytesWritten = 0;
    {
        avitest::FileSink file(path);
        ASSERT_TRUE(file.ok());
        AviWriter writer(file.Sink(), config);
        ASSERT_EQ(WritePlan(writer, descs, plan), 0);
        EXPECT_EQ(writer.ChunkCount(0), static_cast<uint32_t>(c.frames));
        EXPECT_EQ(writer.ChunkCount(1), c.withSound ? static_cast<uint32_t>(c.frames) : 0u);
        EXPECT_EQ(writer.RiffCount() > 1, c.expectSeveralRiffs) << writer.RiffCount() << " RIFFs";
        bytesWritten = writer.BytesWritten();
    }
    const Bytes file = avitest::ReadFileBytes(path);
    EXPECT_EQ(file.size(), bytesWritten);
    avitest::ExpectLayoutHolds(file, descs, ChunksPerStream(plan, descs.size()), config);
    const Bytes pcm = avitest::Concat(sound);
    avitest::ExpectFfmpegReadsBack(path, video, c.withSound ? &pcm : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AviRoundTripTest,
    ::testing::Values(RoundTripCase{"OneRiff", 1ull << 30, 30, true, false},
                      RoundTripCase{"RiffPerMegabyte", kOneMegabyte, 40, true, true},
                      RoundTripCase{"RiffEveryTwoFrames", 300000, 12, true, true},
                      RoundTripCase{"VideoOnlySeveralRiffs", kOneMegabyte, 20, false, true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST_F(AviWriterTest, SeekIntoALaterRiffFindsItsFrames) {
    AviWriterConfig config;
    config.riffLimit = kOneMegabyte;
    const std::string path = dir_.File("seek.avi");
    {
        avitest::FileSink file(path);
        AviWriter writer(file.Sink(), config);
        ASSERT_EQ(WritePlan(writer, DvWithSound(), Interleave(frames_, &pcm_, kSuiteFrames)), 0);
        ASSERT_GE(writer.RiffCount(), 4u);
    }
    // 1.0 s is frame 29.97: past the first three RIFFs of about eight frames each.
    const avitest::CommandResult run = avitest::RunCommand(
        "ffmpeg -v warning -guess_layout_max 0 -ss 1.0 -i " + avitest::Quote(path) + " -map 0:v -c copy -f rawvideo -");
    EXPECT_EQ(run.err, "");
    const size_t frameBytes = dv::kNtsc.bytesPerFrame;
    ASSERT_EQ(run.out.size() % frameBytes, 0u);
    const size_t firstFrame = kSuiteFrames - run.out.size() / frameBytes;
    EXPECT_GE(firstFrame, 28u);
    EXPECT_LE(firstFrame, 30u);
    const std::vector<Bytes> tail(frames_.begin() + firstFrame, frames_.end());
    const Bytes expected = avitest::Concat(tail);
    EXPECT_TRUE(run.out == std::string(expected.begin(), expected.end())) << "seek landed on other frames";
}

// 8-bit mono sound has chunks of any byte count: odd ones need a pad byte, both for chunks
// copied next to their header and for large ones passed straight to the sink.
TEST_F(AviWriterTest, OddSizedChunksArePaddedAndReadBackExactly) {
    AviWriterConfig config;
    config.riffLimit = kOneMegabyte;
    const std::vector<AviStreamDesc> descs = {avitest::DvVideoDesc(), avitest::PcmDesc(48000, 1, 8)};
    const size_t sizes[] = {1601, 20001, 1, 4095, 33333, 2};
    std::vector<Bytes> sound;
    for (int k = 0; k < 24; ++k) {
        Bytes block(sizes[k % 6]);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(k * 37 + i * 11);
        sound.push_back(std::move(block));
    }
    const std::vector<Bytes> video(frames_.begin(), frames_.begin() + 24);
    const auto plan = Interleave(video, &sound, 24);
    const std::string path = dir_.File("odd.avi");
    {
        avitest::FileSink file(path);
        AviWriter writer(file.Sink(), config);
        ASSERT_EQ(WritePlan(writer, descs, plan), 0);
        ASSERT_GT(writer.RiffCount(), 1u);
    }
    avitest::ExpectLayoutHolds(avitest::ReadFileBytes(path), descs, ChunksPerStream(plan, descs.size()), config);

    EXPECT_EQ(avitest::ProbeFile(path).warnings, "");
    const avitest::CommandResult run = avitest::RunCommand(
        "ffmpeg -v warning -guess_layout_max 0 -i " + avitest::Quote(path) + " -map 0:a -f u8 -");
    EXPECT_EQ(run.err, "");
    const Bytes all = avitest::Concat(sound);
    EXPECT_EQ(run.out.size(), all.size());
    EXPECT_TRUE(run.out == std::string(all.begin(), all.end()));
}

TEST_F(AviWriterTest, FileWithoutChunksIsStillAnAvi) {
    const std::string path = dir_.File("empty.avi");
    {
        avitest::FileSink file(path);
        AviWriter writer(file.Sink());
        ASSERT_EQ(WritePlan(writer, DvWithSound(), {}), 0);
    }
    avitest::WalkedAvi avi;
    EXPECT_EQ(avitest::WalkAvi(avitest::ReadFileBytes(path), &avi), "");
    EXPECT_EQ(avi.riffs.size(), 1u);
    EXPECT_TRUE(avi.riffs[0].movi.empty());
    EXPECT_EQ(avi.avih.totalFrames, 0u);
}

// The RIFF takes chunks while they fit together with the indexes they add, and not one more.
struct RiffBoundaryCase {
    const char* name;
    size_t lastChunk;      // the limit is set where this chunk's data ends in the first RIFF...
    uint64_t slack;        // ...plus these bytes, fewer than the indexes need
    bool roomForIndexes;   // ...or plus exactly what the indexes need, so that it fits
};
void PrintTo(const RiffBoundaryCase& c, std::ostream* os) { *os << c.name; }

class AviRiffBoundaryTest : public AviWriterTest, public ::testing::WithParamInterface<RiffBoundaryCase> {};

TEST_P(AviRiffBoundaryTest, RiffHoldsItsIndexesWithinTheLimit) {
    const RiffBoundaryCase& c = GetParam();
    const auto plan = Interleave(frames_, &pcm_, 12);
    std::vector<uint64_t> endAfter;
    {
        MemorySink probeRun;
        AviWriter writer(probeRun.Sink());
        ASSERT_EQ(writer.Begin(DvWithSound(), kNtscMicroSecPerFrame), 0);
        for (const PlannedChunk& chunk : plan) {
            ASSERT_EQ(writer.WriteChunk(chunk.stream, chunk.data->data(), chunk.data->size()), 0);
            endAfter.push_back(writer.BytesWritten());
        }
    }
    // ix00, ix01 and idx1 of a first RIFF ending with lastChunk.
    uint64_t entries[2] = {0, 0};
    for (size_t i = 0; i <= c.lastChunk; ++i) ++entries[plan[i].stream];
    const uint64_t indexBytes = (32 + 8 * entries[0]) + (32 + 8 * entries[1]) + (8 + 16 * (c.lastChunk + 1));
    ASSERT_LT(c.slack, indexBytes);
    AviWriterConfig config;
    config.riffLimit = endAfter[c.lastChunk] + (c.roomForIndexes ? indexBytes : c.slack);
    MemorySink sink;
    AviWriter writer(sink.Sink(), config);
    ASSERT_EQ(WritePlan(writer, DvWithSound(), plan), 0);
    ASSERT_GT(writer.RiffCount(), 1u);
    avitest::ExpectLayoutHolds(sink.image, DvWithSound(), ChunksPerStream(plan, 2), config);
    avitest::WalkedAvi avi;
    ASSERT_EQ(avitest::WalkAvi(sink.image, &avi), "");
    EXPECT_EQ(avi.riffs[0].idx1.size(), c.roomForIndexes ? c.lastChunk + 1 : c.lastChunk);
    if (c.roomForIndexes) {
        EXPECT_EQ(avi.riffs[0].bytes, config.riffLimit) << "filled to the byte";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, AviRiffBoundaryTest,
    ::testing::Values(RiffBoundaryCase{"VideoChunkWithoutIndexRoom", 6, 0, false},
                      RiffBoundaryCase{"VideoChunkShortOfIndexRoom", 6, 64, false},
                      RiffBoundaryCase{"VideoChunkWithIndexRoom", 6, 0, true},
                      RiffBoundaryCase{"SoundChunkWithoutIndexRoom", 7, 0, false},
                      RiffBoundaryCase{"SoundChunkShortOfIndexRoom", 7, 64, false},
                      RiffBoundaryCase{"SoundChunkWithIndexRoom", 7, 0, true}),
    [](const ::testing::TestParamInfo<RiffBoundaryCase>& info) { return std::string(info.param.name); });

// ---- Output discipline ----------------------------------------------------------------------

struct SinkCall {
    uint64_t offset;
    const void* data;
    size_t size;
};

// A DV frame reaches the sink straight from the caller's buffer; a sound block goes out with its
// chunk header in one call.
TEST_F(AviWriterTest, FramesReachTheSinkUncopiedAndSoundInOneCall) {
    std::vector<SinkCall> calls;
    Bytes image;
    AviWriter writer([&](uint64_t offset, const void* data, size_t size) {
        calls.push_back({offset, data, size});
        if (image.size() < offset + size) image.resize(offset + size);
        std::copy_n(static_cast<const uint8_t*>(data), size, image.begin() + offset);
        return 0;
    });
    ASSERT_EQ(writer.Begin(DvWithSound(), kNtscMicroSecPerFrame), 0);
    for (int k = 0; k < 5; ++k) {
        calls.clear();
        ASSERT_EQ(writer.WriteChunk(0, frames_[k].data(), frames_[k].size()), 0);
        ASSERT_EQ(calls.size(), 2u) << "chunk header, then the frame itself";
        EXPECT_EQ(calls[1].data, frames_[k].data());
        EXPECT_EQ(calls[1].size, frames_[k].size());
        EXPECT_EQ(calls[1].offset, calls[0].offset + calls[0].size);

        calls.clear();
        ASSERT_EQ(writer.WriteChunk(1, pcm_[k].data(), pcm_[k].size()), 0);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].size, 8 + pcm_[k].size());
    }
    ASSERT_EQ(writer.Finish(), 0);
    EXPECT_EQ(image.size(), writer.BytesWritten());
}

// ---- Refusals -------------------------------------------------------------------------------

struct BadStreamsCase {
    const char* name;
    std::function<void(std::vector<AviStreamDesc>&, uint32_t&)> spoil;
};
void PrintTo(const BadStreamsCase& c, std::ostream* os) { *os << c.name; }

class AviBadStreamsTest : public AviWriterTest, public ::testing::WithParamInterface<BadStreamsCase> {};

TEST_P(AviBadStreamsTest, BeginRefusesAndWritesNothing) {
    std::vector<AviStreamDesc> streams = DvWithSound();
    uint32_t microSecPerFrame = kNtscMicroSecPerFrame;
    GetParam().spoil(streams, microSecPerFrame);
    MemorySink sink;
    AviWriter writer(sink.Sink());
    EXPECT_EQ(writer.Begin(streams, microSecPerFrame), -EINVAL);
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(writer.Status(), 0) << "a refusal is not a failure of the file";
    EXPECT_EQ(writer.WriteChunk(0, frames_[0].data(), frames_[0].size()), -EINVAL) << "not begun";
    // The writer is as it was: a sound set of descriptors still starts it.
    ASSERT_EQ(writer.Begin(DvWithSound(), kNtscMicroSecPerFrame), 0);
    ASSERT_EQ(writer.WriteChunk(0, frames_[0].data(), frames_[0].size()), 0);
    ASSERT_EQ(writer.Finish(), 0);
    avitest::WalkedAvi avi;
    EXPECT_EQ(avitest::WalkAvi(sink.image, &avi), "");
}

void SetChannels(AviStreamDesc& audio, uint16_t channels) {
    audio.format[offsetof(riff::WaveFormatEx, channels)] = static_cast<uint8_t>(channels);
    audio.format[offsetof(riff::WaveFormatEx, channels) + 1] = static_cast<uint8_t>(channels >> 8);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, AviBadStreamsTest,
    ::testing::Values(
        BadStreamsCase{"NoStreams", [](auto& s, auto&) { s.clear(); }},
        BadStreamsCase{"MoreStreamsThanTwoDigitIds", [](auto& s, auto&) { s.resize(101, s[1]); }},
        BadStreamsCase{"UnknownType", [](auto& s, auto&) { s[0].fccType = riff::Fourcc('t', 'x', 't', 's'); }},
        BadStreamsCase{"EmptyFormat", [](auto& s, auto&) { s[1].format.clear(); }},
        BadStreamsCase{"ShortBitmapHeader", [](auto& s, auto&) { s[0].format.resize(39); }},
        BadStreamsCase{"ShortWaveFormat", [](auto& s, auto&) { s[1].format.resize(14); }},
        BadStreamsCase{"HugeFormat", [](auto& s, auto&) { s[0].format.resize(1 << 20); }},
        BadStreamsCase{"ZeroScale", [](auto& s, auto&) { s[0].scale = 0; }},
        BadStreamsCase{"ZeroRate", [](auto& s, auto&) { s[1].rate = 0; }},
        BadStreamsCase{"NegativeWidth", [](auto& s, auto&) { s[0].frameWidth = -720; }},
        BadStreamsCase{"RectDisagreesWithBitmap", [](auto& s, auto&) { s[0].frameHeight = 576; }},
        BadStreamsCase{"VideoWithSampleSize", [](auto& s, auto&) { s[0].sampleSize = 120000; }},
        BadStreamsCase{"PcmSampleSizeNotBlockAlign", [](auto& s, auto&) { s[1].sampleSize = 3; }},
        BadStreamsCase{"PcmWithoutSampleSize", [](auto& s, auto&) { s[1].sampleSize = 0; }},
        BadStreamsCase{"SoundWithoutChannels", [](auto& s, auto&) { SetChannels(s[1], 0); }},
        BadStreamsCase{"ZeroFramePeriod", [](auto&, uint32_t& us) { us = 0; }}),
    [](const ::testing::TestParamInfo<BadStreamsCase>& info) { return std::string(info.param.name); });

struct BadConfigCase {
    const char* name;
    uint64_t riffLimit;
    uint32_t maxRiffs;
};
void PrintTo(const BadConfigCase& c, std::ostream* os) { *os << c.name; }

class AviBadConfigTest : public ::testing::TestWithParam<BadConfigCase> {};

TEST_P(AviBadConfigTest, BeginRefusesAndWritesNothing) {
    MemorySink sink;
    AviWriter writer(sink.Sink(), AviWriterConfig{GetParam().riffLimit, GetParam().maxRiffs});
    EXPECT_EQ(writer.Begin({avitest::DvVideoDesc(), avitest::PcmDesc(32000, 2, 16)}, kNtscMicroSecPerFrame), -EINVAL);
    EXPECT_EQ(sink.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, AviBadConfigTest,
    ::testing::Values(BadConfigCase{"NoRiffRoom", 0, 256},
                      BadConfigCase{"RiffSmallerThanHeader", 8192, 256},
                      BadConfigCase{"RiffBeyond32BitSizes", 1ull << 32, 256},
                      BadConfigCase{"NoSuperIndexEntries", 1ull << 30, 0},
                      BadConfigCase{"AbsurdSuperIndex", 1ull << 30, 1u << 24}),
    [](const ::testing::TestParamInfo<BadConfigCase>& info) { return std::string(info.param.name); });

TEST(AviWriterWithoutSink, BeginRefuses) {
    AviWriter writer(nullptr);
    EXPECT_EQ(writer.Begin({avitest::DvVideoDesc()}, kNtscMicroSecPerFrame), -EINVAL);
}

struct BadChunkCase {
    const char* name;
    unsigned stream;
    size_t size;      // bytes passed
    bool nullData;
    int expected;
};
void PrintTo(const BadChunkCase& c, std::ostream* os) { *os << c.name; }

class AviBadChunkTest : public AviWriterTest, public ::testing::WithParamInterface<BadChunkCase> {};

// A refused chunk leaves the file as it was: the rest still goes in and reads back.
TEST_P(AviBadChunkTest, IsRefusedAndTheFileGoesOn) {
    const BadChunkCase& c = GetParam();
    AviWriterConfig config;
    config.riffLimit = kOneMegabyte;
    const std::string path = dir_.File("refused.avi");
    avitest::FileSink file(path);
    int calls = 0;
    const PositionedWrite pwrite = file.Sink();
    AviWriter writer([&](uint64_t o, const void* d, size_t n) { ++calls; return pwrite(o, d, n); }, config);
    ASSERT_EQ(writer.Begin(DvWithSound(), kNtscMicroSecPerFrame), 0);
    const Bytes big(2 * kOneMegabyte, 0x5A);
    for (int k = 0; k < 10; ++k) {
        ASSERT_EQ(writer.WriteChunk(0, frames_[k].data(), frames_[k].size()), 0);
        ASSERT_EQ(writer.WriteChunk(1, pcm_[k].data(), pcm_[k].size()), 0);
        if (k == 4) {
            const uint64_t before = writer.BytesWritten();
            const int callsBefore = calls;
            EXPECT_EQ(writer.WriteChunk(c.stream, c.nullData ? nullptr : big.data(), c.size), c.expected);
            EXPECT_EQ(writer.BytesWritten(), before);
            EXPECT_EQ(calls, callsBefore);
            EXPECT_EQ(writer.Status(), 0);
        }
    }
    ASSERT_EQ(writer.Finish(), 0);
    const avitest::Probe probe = avitest::ProbeFile(path);
    EXPECT_EQ(probe.warnings, "");
    EXPECT_EQ(probe.Stream(0, "nb_read_frames"), "10");
    EXPECT_EQ(probe.Stream(1, "nb_frames"), std::to_string(avitest::Concat(
        std::vector<Bytes>(pcm_.begin(), pcm_.begin() + 10)).size() / 4));
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, AviBadChunkTest,
    ::testing::Values(BadChunkCase{"NoSuchStream", 2, 100, false, -EINVAL},
                      BadChunkCase{"NullData", 0, 120000, true, -EINVAL},
                      BadChunkCase{"PartialSampleFrame", 1, 4267, false, -EINVAL},
                      BadChunkCase{"LargerThanARiff", 0, 2 * kOneMegabyte, false, -EFBIG}),
    [](const ::testing::TestParamInfo<BadChunkCase>& info) { return std::string(info.param.name); });

TEST_F(AviWriterTest, CallsOutOfOrderAreRefused) {
    MemorySink sink;
    AviWriter writer(sink.Sink());
    EXPECT_EQ(writer.WriteChunk(0, frames_[0].data(), frames_[0].size()), -EINVAL);
    EXPECT_EQ(writer.Finish(), -EINVAL);
    EXPECT_EQ(sink.calls, 0);
    ASSERT_EQ(writer.Begin(DvWithSound(), kNtscMicroSecPerFrame), 0);
    EXPECT_EQ(writer.Begin(DvWithSound(), kNtscMicroSecPerFrame), -EINVAL);
    ASSERT_EQ(writer.WriteChunk(0, frames_[0].data(), frames_[0].size()), 0);
    ASSERT_EQ(writer.Finish(), 0);
}

TEST_F(AviWriterTest, ChunkAfterFinishIsRefusedAndFinishStaysDone) {
    MemorySink sink;
    AviWriter writer(sink.Sink());
    ASSERT_EQ(WritePlan(writer, DvWithSound(), Interleave(frames_, &pcm_, 3)), 0);
    const Bytes finished = sink.image;
    const int calls = sink.calls;
    EXPECT_EQ(writer.WriteChunk(0, frames_[3].data(), frames_[3].size()), -EPIPE);
    EXPECT_EQ(writer.Finish(), 0);
    EXPECT_EQ(sink.calls, calls) << "nothing is written after Finish";
    EXPECT_EQ(sink.image, finished);
    EXPECT_EQ(writer.ChunkCount(0), 3u);
}

TEST_F(AviWriterTest, ChunkNeedingARiffPastTheSuperIndexIsRefused) {
    AviWriterConfig config;
    config.riffLimit = 400000;   // three frames with their sound per RIFF
    config.maxRiffs = 2;
    const std::string path = dir_.File("full.avi");
    avitest::FileSink file(path);
    AviWriter writer(file.Sink(), config);
    ASSERT_EQ(writer.Begin(DvWithSound(), kNtscMicroSecPerFrame), 0);
    int refused = 0;
    int k = 0;
    for (; k < kSuiteFrames && refused == 0; ++k) {
        refused = writer.WriteChunk(0, frames_[k].data(), frames_[k].size());
        if (refused == 0) {
            ASSERT_EQ(writer.WriteChunk(1, pcm_[k].data(), pcm_[k].size()), 0);
        }
    }
    EXPECT_EQ(refused, -ENOSPC);
    EXPECT_EQ(writer.Status(), 0);
    EXPECT_EQ(writer.RiffCount(), 2u);
    const uint32_t accepted = writer.ChunkCount(0);
    EXPECT_EQ(accepted, static_cast<uint32_t>(k - 1));
    ASSERT_EQ(writer.Finish(), 0);

    const std::vector<Bytes> video(frames_.begin(), frames_.begin() + accepted);
    const std::vector<Bytes> sound(pcm_.begin(), pcm_.begin() + accepted);
    const Bytes pcm = avitest::Concat(sound);
    avitest::ExpectFfmpegReadsBack(path, video, &pcm);
}

// ---- Sink failures --------------------------------------------------------------------------

struct SinkFailureCase {
    const char* name;
    // Which sink call fails, from the number of calls a clean run makes.
    std::function<int(int cleanCalls)> failingCall;
};
void PrintTo(const SinkFailureCase& c, std::ostream* os) { *os << c.name; }

class AviSinkFailureTest : public AviWriterTest, public ::testing::WithParamInterface<SinkFailureCase> {};

// From the failing call on, every call reports the sink's error and nothing more is written.
TEST_P(AviSinkFailureTest, ErrorIsLatchedAndReportedByFinish) {
    AviWriterConfig config;
    config.riffLimit = kOneMegabyte;
    const auto plan = Interleave(frames_, &pcm_, 20);
    MemorySink clean;
    {
        AviWriter writer(clean.Sink(), config);
        ASSERT_EQ(WritePlan(writer, DvWithSound(), plan), 0);
    }
    const int failAt = GetParam().failingCall(clean.calls);
    constexpr int kDiskFull = -ENOSPC;
    int calls = 0;
    AviWriter writer([&](uint64_t, const void*, size_t) { return ++calls == failAt ? kDiskFull : 0; }, config);

    std::vector<int> results;
    results.push_back(writer.Begin(DvWithSound(), kNtscMicroSecPerFrame));
    for (const PlannedChunk& chunk : plan) results.push_back(writer.WriteChunk(chunk.stream, chunk.data->data(), chunk.data->size()));
    results.push_back(writer.Finish());
    results.push_back(writer.Finish());

    size_t first = 0;
    while (first < results.size() && results[first] == 0) ++first;
    ASSERT_LT(first, results.size()) << "the failure was never reported";
    for (size_t i = first; i < results.size(); ++i) EXPECT_EQ(results[i], kDiskFull) << "call " << i;
    EXPECT_EQ(writer.Status(), kDiskFull);
    EXPECT_EQ(calls, failAt) << "the sink is not called after it failed";
}

INSTANTIATE_TEST_SUITE_P(
    FailurePoints, AviSinkFailureTest,
    ::testing::Values(SinkFailureCase{"HeaderAtBegin", [](int) { return 1; }},
                      SinkFailureCase{"FirstFrame", [](int) { return 3; }},
                      SinkFailureCase{"MidStream", [](int n) { return n / 2; }},
                      SinkFailureCase{"LastIndexes", [](int n) { return n - 1; }},
                      SinkFailureCase{"HeaderRewriteAtFinish", [](int n) { return n; }}),
    [](const ::testing::TestParamInfo<SinkFailureCase>& info) { return std::string(info.param.name); });

// A disk with room for `capacity` bytes: a write past that fails with ENOSPC and writes
// nothing; rewriting bytes that are already there always goes in.
class FullDiskSink {
public:
    explicit FullDiskSink(uint64_t capacity) : capacity_(capacity) {}
    PositionedWrite Sink() {
        return [this](uint64_t offset, const void* data, size_t size) {
            if (offset + size > image.size() && offset + size > capacity_) return -ENOSPC;
            if (image.size() < offset + size) image.resize(offset + size);
            std::copy_n(static_cast<const uint8_t*>(data), size, image.begin() + offset);
            return 0;
        };
    }
    Bytes image;

private:
    const uint64_t capacity_;
};

struct FullDiskCase {
    const char* name;
    uint64_t capacity;
};
void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class AviFullDiskTest : public AviWriterTest, public ::testing::WithParamInterface<FullDiskCase> {};

// After the disk fills, the headers rewritten in place count exactly the frames and sound a
// reader then finds: every chunk that landed whole, those of the RIFF that never got its
// indexes included.
TEST_P(AviFullDiskTest, HeadersDescribeWhatLanded) {
    AviWriterConfig config;
    config.riffLimit = kOneMegabyte;
    const auto plan = Interleave(frames_, &pcm_, 20);
    FullDiskSink disk(GetParam().capacity);
    AviWriter writer(disk.Sink(), config);
    int failure = writer.Begin(DvWithSound(), kNtscMicroSecPerFrame);
    for (size_t i = 0; i < plan.size() && failure == 0; ++i) {
        failure = writer.WriteChunk(plan[i].stream, plan[i].data->data(), plan[i].data->size());
    }
    if (failure == 0) failure = writer.Finish();
    ASSERT_EQ(failure, -ENOSPC) << "the disk never filled";
    EXPECT_EQ(writer.DescribeWhatLanded(), 0);

    avitest::WalkedAvi avi;
    ASSERT_EQ(avitest::WalkAvi(disk.image, &avi), "");
    const uint32_t frames = avi.dmlh.totalFrames;
    ASSERT_GT(frames, 0u);
    ASSERT_EQ(avi.streams.size(), 2u);
    EXPECT_EQ(avi.streams[0].strh.length, frames);
    const std::string path = dir_.File("full.avi");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(disk.image.data()),
                                                static_cast<std::streamsize>(disk.image.size()));
    const std::vector<Bytes> video(frames_.begin(), frames_.begin() + frames);
    const Bytes pcm = avitest::Concat(pcm_);
    const Bytes landed(pcm.begin(), pcm.begin() + avi.streams[1].strh.length * 4);
    avitest::ExpectFfmpegReadsBack(path, video, &landed);
}

INSTANTIATE_TEST_SUITE_P(
    FillPoints, AviFullDiskTest,
    ::testing::Values(FullDiskCase{"InTheFirstRiff", 600000}, FullDiskCase{"InAnExtensionRiff", 1600000}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.name); });

TEST_F(AviWriterTest, NothingToDescribeBeforeAFailure) {
    MemorySink sink;
    AviWriter writer(sink.Sink());
    EXPECT_EQ(writer.DescribeWhatLanded(), -EINVAL);
    ASSERT_EQ(writer.Begin(DvWithSound(), kNtscMicroSecPerFrame), 0);
    EXPECT_EQ(writer.DescribeWhatLanded(), -EINVAL) << "a writer that never failed";
}

TEST_F(AviWriterTest, ThrowingSinkIsReportedAsAnIoError) {
    int calls = 0;
    AviWriter writer([&](uint64_t, const void*, size_t) -> int {
        if (++calls == 4) throw std::runtime_error("disk gone");
        return 0;
    });
    ASSERT_EQ(writer.Begin(DvWithSound(), kNtscMicroSecPerFrame), 0);
    int result = 0;
    for (int k = 0; k < 5 && result == 0; ++k) result = writer.WriteChunk(0, frames_[k].data(), frames_[k].size());
    EXPECT_EQ(result, -EIO);
    EXPECT_EQ(writer.Finish(), -EIO);
    EXPECT_EQ(calls, 4);
}

}  // namespace
}  // namespace dvmedia
