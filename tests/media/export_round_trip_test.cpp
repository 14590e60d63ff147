// RGB frames and PCM blocks through the platform's DV encoder, AVI multiplexer and file
// writer, read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/dv_facts.h"
#include <dv_debug.h>
#include "tests/media/avi_riff_walker.h"
#include "tests/media/export_graph_fixture.h"

namespace mediatest {
namespace {

using dvmedia::avitest::ProbeFile;

constexpr long kEventWaitMs = 60000;

// ffprobe's view of an export of `frames` frames: exact counts, the NTSC rate, equal lengths.
void ExpectDvAviOf(const std::string& path, int frames) {
    const dvmedia::avitest::Probe probe = ProbeFile(path);
    EXPECT_EQ(probe.warnings, "");
    EXPECT_EQ(probe.Stream(0, "codec_name"), "dvvideo");
    EXPECT_EQ(probe.Stream(0, "width"), "720");
    EXPECT_EQ(probe.Stream(0, "height"), "480");
    EXPECT_EQ(probe.Stream(0, "r_frame_rate"), "30000/1001");
    EXPECT_EQ(probe.Stream(0, "nb_read_frames"), std::to_string(frames));
    EXPECT_EQ(probe.Stream(1, "codec_name"), "pcm_s16le");
    EXPECT_EQ(probe.Stream(1, "sample_rate"), "32000");
    EXPECT_EQ(probe.Stream(1, "channels"), "2");
    // ffprobe gives PCM in AVI no duration: the end of its last packet is its length.
    const double video = std::atof(probe.Stream(0, "duration").c_str());
    const double audio = dvmedia::avitest::ProbeStreamEnd(path, 1) / 32000.0;
    EXPECT_NEAR(video, frames * 1001.0 / 30000.0, 1e-6);
    EXPECT_NEAR(audio, video, 1.0 / 32000) << "sound and picture of different lengths";

    // The sound stream is counted in 4-byte blocks at 128000 bytes per second.
    dvmedia::avitest::WalkedAvi avi;
    ASSERT_EQ(dvmedia::avitest::WalkAvi(dvmedia::avitest::ReadFileBytes(path), &avi), "");
    ASSERT_EQ(avi.streams.size(), 2u);
    const auto& strh = avi.streams[1].strh;
    EXPECT_EQ(strh.scale, 4u);
    EXPECT_EQ(strh.rate, 128000u);
    EXPECT_EQ(strh.sampleSize, 4u);
    EXPECT_NEAR(strh.length / 32000.0, video, 1.0 / 32000) << "dwLength counts blocks";
}

class ExportRoundTrip : public ExportGraphTest {
protected:
    // Builds the graph writing `out`, pushes `frames` frames and their sound through it paused,
    // and ends the source's streams. Every input has then received its end of stream (the
    // encoder hands it on once its frames are through), so a Stop finishes the file.
    void PushAndEndStreams(int frames, const std::string& out) {
        MakeMedia(frames);
        Build(out);
        ASSERT_SUCCEEDED(graph_->Pause());
        ASSERT_SUCCEEDED(Push(frames));
        EndSourceStreams();
    }
};

TEST_F(ExportRoundTrip, FileIsDvAndPcmOfTheSameLengthWithEveryFrame) {
    constexpr int kFrames = 45;
    const std::string out = dir_.File("export.avi");
    ASSERT_NO_FATAL_FAILURE(PushAndEndStreams(kFrames, out));
    ASSERT_SUCCEEDED(graph_->Stop());
    graph_->Drain();
    EXPECT_FALSE(graph_->SawEvent(EC_ERRORABORT));
    ExpectDvAviOf(out, kFrames);
}

// A paused graph posts no EC_COMPLETE (a renderer completes only while running); the writer
// completes the stream as soon as the graph runs, and the file is whole once it stops.
TEST_F(ExportRoundTrip, CompletesOnlyOnceTheGraphRuns) {
    constexpr int kFrames = 5;
    const std::string out = dir_.File("runs.avi");
    ASSERT_NO_FATAL_FAILURE(PushAndEndStreams(kFrames, out));
    graph_->Drain();
    EXPECT_FALSE(graph_->SawEvent(EC_COMPLETE)) << "EC_COMPLETE from a paused graph";
    ASSERT_SUCCEEDED(graph_->Run());
    EXPECT_TRUE(graph_->WaitFor(EC_COMPLETE, kEventWaitMs));
    ASSERT_SUCCEEDED(graph_->Stop());
    ExpectDvAviOf(out, kFrames);
}

TEST_F(ExportRoundTrip, SoundInTheFileIsByteForByteWhatWasPushed) {
    constexpr int kFrames = 31;   // two 15-frame cycles of the 32 kHz pattern and one more
    const std::string out = dir_.File("sound.avi");
    ASSERT_NO_FATAL_FAILURE(PushAndEndStreams(kFrames, out));
    ASSERT_SUCCEEDED(graph_->Stop());
    const Bytes sound = ExtractAudio(out);
    ASSERT_EQ(sound.size(), PushedSound(kFrames).size());
    EXPECT_TRUE(sound == PushedSound(kFrames));
}

struct PictureCase {
    int bits;
    bool bottomUp;
};

class ExportPictures : public ExportGraphTest, public ::testing::WithParamInterface<PictureCase> {};

// The decoded file against the source: upright, colours in place, and as close as ffmpeg's
// own DV encode of the same pictures gets. On this busy pattern DV gives about 28 dB; the
// source upside down scores 15 dB against itself, with red and blue swapped 4 dB.
TEST_P(ExportPictures, DecodeMatchesTheSourceAsWellAsFfmpegsOwnDvEncode) {
    constexpr int kFrames = 8;
    const PictureCase c = GetParam();
    MakeMedia(kFrames, c.bits, c.bottomUp);
    const std::string out = dir_.File("pictures.avi");
    Build(out, c.bits, c.bottomUp);
    ASSERT_SUCCEEDED(graph_->Pause());
    ASSERT_SUCCEEDED(Push(kFrames));
    EndSourceStreams();
    ASSERT_SUCCEEDED(graph_->Stop());

    const Bytes source = PushedPictures(kFrames);
    const Bytes ours = DecodeVideoBgr24(out);
    const Bytes reference = FfmpegDvRoundTrip(pictures_, dir_.Path());
    ASSERT_EQ(ours.size(), source.size());
    ASSERT_EQ(reference.size(), source.size());
    const double oursDb = Psnr(ours, source);
    const double referenceDb = Psnr(reference, source);
    EXPECT_GT(oursDb, 24.0);
    RecordProperty("psnr_db", std::to_string(oursDb));
    RecordProperty("ffmpeg_psnr_db", std::to_string(referenceDb));
    EXPECT_GT(oursDb, referenceDb - 1.0) << "ffmpeg's own encode: " << referenceDb << " dB";
}

INSTANTIATE_TEST_SUITE_P(SourceLayouts, ExportPictures,
                         ::testing::Values(PictureCase{24, true}, PictureCase{24, false}, PictureCase{32, true},
                                           PictureCase{32, false}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             return "Rgb" + std::to_string(info.param.bits) +
                                    (info.param.bottomUp ? "BottomUp" : "TopDown");
                         });

TEST_F(ExportRoundTrip, OpenDmlPastALoweredSwitchPointReadsWhole) {
    constexpr int kFrames = 40;   // 4.8 MB of DV: four RIFFs of at most 1.5 MB
    ScopedEnv limit("DV_AVI_RIFF_LIMIT", "1500000");
    const std::string out = dir_.File("opendml.avi");
    ASSERT_NO_FATAL_FAILURE(PushAndEndStreams(kFrames, out));
    ASSERT_SUCCEEDED(graph_->Stop());
    ExpectDvAviOf(out, kFrames);
    const Bytes file = dvmedia::avitest::ReadFileBytes(out);
    const std::string text(file.begin(), file.end());
    EXPECT_NE(text.find("AVIX"), std::string::npos) << "no extension RIFF";
    EXPECT_TRUE(ExtractAudio(out) == PushedSound(kFrames));
}

TEST_F(ExportRoundTrip, UnusableRiffLimitFailsTheExportLoudly) {
    ScopedEnv limit("DV_AVI_RIFF_LIMIT", "1000");   // smaller than the headers
    MakeMedia(2);
    Build(dir_.File("tiny_riff.avi"));
    ASSERT_SUCCEEDED(graph_->Pause());
    Push(2);
    EndSourceStreams();
    GraphEvent abort{};
    EXPECT_TRUE(graph_->WaitFor(EC_ERRORABORT, kEventWaitMs, &abort));
    EXPECT_EQ(abort.param1, E_INVALIDARG);
    EXPECT_FALSE(graph_->SawEvent(EC_COMPLETE));
}

// The export ends its graph without waiting: the source's streams end, then at once
// end-of-stream on the writer's pin and StopWhenReady. Frames still encoding at that
// moment must reach the file all the same.
TEST_F(ExportRoundTrip, StoppingRightAfterTheLastFrameLosesNothing) {
    constexpr int kFrames = 24;
    const std::string out = dir_.File("quick_stop.avi");
    ASSERT_NO_FATAL_FAILURE(PushAndEndStreams(kFrames, out));
    ComPtr<IPin> writerIn = PinOf(writer_.Get(), PINDIR_INPUT);
    writerIn->EndOfStream();
    graph_->StopWhenReady();
    ExpectDvAviOf(out, kFrames);
    EXPECT_TRUE(ExtractAudio(out) == PushedSound(kFrames));
}

TEST_F(ExportRoundTrip, StopWithoutEndOfStreamStillFinishesTheFile) {
    constexpr int kFrames = 12;
    MakeMedia(kFrames);
    const std::string out = dir_.File("no_eos.avi");
    Build(out);
    ASSERT_SUCCEEDED(graph_->Pause());
    ASSERT_SUCCEEDED(Push(kFrames));
    ASSERT_SUCCEEDED(graph_->Stop());
    ExpectDvAviOf(out, kFrames);
}

TEST_F(ExportRoundTrip, ASecondRunOfTheSameGraphWritesAFreshFile) {
    constexpr int kFrames = 6;
    MakeMedia(kFrames);
    const std::string out = dir_.File("twice.avi");
    Build(out);
    for (int run = 0; run < 2; ++run) {
        ASSERT_SUCCEEDED(graph_->Pause());
        ASSERT_SUCCEEDED(Push(kFrames - run * 2));
        EndSourceStreams();
        ASSERT_SUCCEEDED(graph_->Stop()) << "run " << run;
    }
    ExpectDvAviOf(out, kFrames - 2);
}

TEST_F(ExportRoundTrip, DiskFullAbortsTheExportWithTheWriteError) {
    MakeMedia(4);
    Build("/dev/full");
    ASSERT_SUCCEEDED(graph_->Pause());
    // More frames than the encoder and the multiplexer can hold between them: the
    // failure must reach the source before it runs out.
    const HRESULT pushed = Push(500);
    EndSourceStreams();
    GraphEvent abort{};
    ASSERT_TRUE(graph_->WaitFor(EC_ERRORABORT, kEventWaitMs, &abort));
    EXPECT_EQ(abort.param1, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    EXPECT_FAILED(pushed) << "the source never learnt that its frames went nowhere";
    EXPECT_FALSE(graph_->SawEvent(EC_COMPLETE));
    graph_->Stop();
}

// A disk that fills up during the export, staged as a file size limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored the write fails with EFBIG), which holds for root too. The limit must not
// bind the test's own helpers, so a child process of this test binary runs the export.
constexpr char kFullDiskOut[] = "DV_TEST_FULL_DISK_OUT";
constexpr int kFullDiskFrames = 30;
constexpr rlim_t kFullDiskBytes = 600000;   // the header and four frames with their sound

TEST_F(ExportRoundTrip, FullDiskChild) {
    const char* out = std::getenv(kFullDiskOut);
    if (out == nullptr) GTEST_SKIP() << "runs in the child of AFullDiskLeavesAReadableFileAndSaysWhy";
    MakeMedia(kFullDiskFrames);
    Build(out);
    DvDebugChannelBegin();
    const rlimit limit{kFullDiskBytes, kFullDiskBytes};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_SUCCEEDED(graph_->Pause());
    EXPECT_FAILED(Push(kFullDiskFrames)) << "the source never learnt that its frames went nowhere";
    EndSourceStreams();
    graph_->Stop();
    GraphEvent abort{};
    ASSERT_TRUE(graph_->WaitFor(EC_ERRORABORT, kEventWaitMs, &abort));
    EXPECT_EQ(abort.param1, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    const std::string said = DvDebugChannelText();
    const std::string expected = std::string("File writer: cannot write ") + out + ": " + std::strerror(EFBIG);
    EXPECT_NE(said.find(expected), std::string::npos) << said;
    DvDebugChannelEnd();
}

TEST_F(ExportRoundTrip, AFullDiskLeavesAReadableFileAndSaysWhy) {
    const std::string out = dir_.File("full.avi");
    const std::string setting = std::string(kFullDiskOut) + "=" + out;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(setting.c_str()));
    env.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=ExportRoundTrip.FullDiskChild";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the export in the child failed its checks";

    // The headers describe the frames that landed, and there is no index to promise more.
    // Past the RIFF lies at most the part of the frame that did not fit.
    Bytes file = dvmedia::avitest::ReadFileBytes(out);
    ASSERT_GE(file.size(), 8u);
    uint32_t riffSize = 0;
    std::memcpy(&riffSize, file.data() + 4, 4);
    ASSERT_LE(riffSize + 8ull, file.size());
    EXPECT_LT(file.size() - (riffSize + 8ull), static_cast<uint64_t>(dv::kNtsc.bytesPerFrame + 8));
    file.resize(riffSize + 8ull);
    dvmedia::avitest::WalkedAvi avi;
    ASSERT_EQ(dvmedia::avitest::WalkAvi(file, &avi), "");
    ASSERT_EQ(avi.streams.size(), 2u);
    const uint32_t frames = avi.avih.totalFrames;
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, static_cast<uint32_t>(kFullDiskFrames));
    EXPECT_EQ(avi.streams[0].strh.length, frames);
    EXPECT_EQ(avi.dmlh.totalFrames, frames);
    EXPECT_EQ(avi.avih.flags & dvsupport::riff::kAvifHasIndex, 0u);
    ASSERT_EQ(avi.riffs.size(), 1u);
    EXPECT_FALSE(avi.riffs[0].hasIdx1);

    // What a reader finds is exactly what was pushed, up to where the disk filled.
    const dvmedia::avitest::Probe probe = ProbeFile(out);
    EXPECT_EQ(probe.Stream(0, "nb_read_frames"), std::to_string(frames));
    EXPECT_EQ(probe.Stream(1, "sample_rate"), "32000");
    MakeMedia(kFullDiskFrames);
    const Bytes sound = ExtractAudio(out);
    const Bytes pushed = PushedSound(kFullDiskFrames);
    EXPECT_EQ(sound.size() / 4, avi.streams[1].strh.length);
    ASSERT_LE(sound.size(), pushed.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), pushed.begin()));
    const Bytes pictures = DecodeVideoBgr24(out);
    const Bytes source = PushedPictures(static_cast<int>(frames));
    ASSERT_EQ(pictures.size(), source.size());
    EXPECT_GT(Psnr(pictures, source), 24.0);
}

TEST_F(ExportRoundTrip, UnwritablePathFailsThePauseWithEcErrorAbort) {
    MakeMedia(1);
    Build(dir_.File("no/such/folder/out.avi"));
    EXPECT_FAILED(graph_->Pause());
    GraphEvent abort{};
    ASSERT_TRUE(graph_->WaitFor(EC_ERRORABORT, kEventWaitMs, &abort));
    EXPECT_EQ(abort.param1, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    graph_->Stop();
}

}  // namespace
}  // namespace mediatest
