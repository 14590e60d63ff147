// Files past 1 GiB, written with the OpenDML extensions by dvgrab and by ffmpeg from a camera's
// DV stream played 155 times over (9145 frames): the whole length is described, and frames and
// sound far past the first RIFF part arrive as the peers' own decode has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dv_facts.h"
#include "tests/import/loaded_importer.h"
#include "tests/import/peer_files.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace importtest {
namespace {

using dvtest::ShellQuote;

constexpr int kLoops = 155;
constexpr int kCameraFrames = 59;  // camera.dv: 2 s of ffmpeg's DV stream as dvgrab keeps it
constexpr int kFrames = kLoops * kCameraFrames;
constexpr size_t kFrameBytes = dv::kHostFrameBytes;
constexpr int kRows = dv::kNtsc.height;
constexpr size_t kRowBytes = size_t(dv::kNtsc.width) * 4;


double MeanDifference(const std::vector<uint8_t>& bottomUp, const uint8_t* topDown) {
    int64_t sum = 0;
    for (int y = 0; y < kRows; ++y) {
        const uint8_t* a = bottomUp.data() + size_t(kRows - 1 - y) * kRowBytes;
        const uint8_t* b = topDown + size_t(y) * kRowBytes;
        for (size_t i = 0; i < kRowBytes; ++i) {
            if (i % 4 != 3) sum += std::abs(int(a[i]) - int(b[i]));
        }
    }
    return double(sum) / (double(dv::kNtsc.width) * dv::kNtsc.height * 3);
}

// The video stream's frame count as ffprobe reads it from the headers (no decoding).
int HeaderFrameCount(const std::string& path) {
    const dvtest::CommandResult run = dvtest::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 " + ShellQuote(path));
    return run.exitCode == 0 ? std::atoi(run.out.c_str()) : -1;
}

TEST(ImportLargeFile, FramesAndSoundPastTheFirstGibibyteArriveInPlace) {
    DV_NEEDS_PEER_FILES();
    dvtest::TempDir dir;
    const std::string camera = PeerFolder() + "/camera.dv";
    const std::string loop = "for i in $(seq " + std::to_string(kLoops) + "); do cat " + ShellQuote(camera) + "; done";
    const std::string dvgrab = dir.File("dvgrab-");
    // dvgrab now and then sleeps for good at the end of its input: stopped, it is run again.
    bool captured = false;
    for (int attempt = 0; attempt < 2 && !captured; ++attempt) {
        std::filesystem::remove(dvgrab + "001.avi");
        captured = RunShell(loop + " | timeout -k 5 100 dvgrab -stdin -format dv2 -opendml -size 0 " + ShellQuote(dvgrab) +
                            " >/dev/null 2>&1");
    }
    ASSERT_TRUE(captured);
    ASSERT_TRUE(RunShell("ffmpeg -nostdin -v error -y -stream_loop " + std::to_string(kLoops - 1) + " -i " + ShellQuote(camera) +
                    " -c copy " + ShellQuote(dir.File("ffmpeg.avi"))));

    LoadedImporter importer;
    ASSERT_EQ(importer.Startup(), 0);
    for (const std::string& path : {dvgrab + "001.avi", dir.File("ffmpeg.avi")}) {
        ASSERT_GT(std::filesystem::file_size(path), uintmax_t(1) << 30) << path;
        void* file = nullptr;
        ASSERT_EQ(importer.Open(path, &file), 0) << path;
        const host::FileDescriptionRecord d = importer.Describe();
        // dvgrab drops frames of a piped stream when it falls behind, more on a loaded machine;
        // ffmpeg copies every one. Either way the whole length is what ffmpeg reads in the
        // file's own headers.
        const int frames = d.videoDuration / 100;
        EXPECT_EQ(frames, HeaderFrameCount(path)) << path;
        ASSERT_GT(frames, 9001) << path << ": too few frames for the frames below";
        EXPECT_LE(frames, kFrames) << path;
        EXPECT_EQ(int32_t(d.audioRate), 48000) << path;
        for (int k : {0, 8950, 9000, 9001, frames - 1}) {
            const std::vector<uint8_t> reference = FfmpegFrameAt(path, k);
            ASSERT_EQ(reference.size(), kFrameBytes) << path << " frame " << k;
            const std::vector<uint8_t> ours = importer.Frame(file, k * 100);
            EXPECT_LE(MeanDifference(ours, reference.data()), 2.0) << path << " frame " << k;
        }
        // Sound from 9000 frames in, far past the first RIFF part, as ffmpeg extracts it.
        const std::vector<uint8_t> sound = FfmpegSound(path);
        const int32_t start = int32_t(int64_t(9000) * 100 * 48000 / 2997 * 4);
        ASSERT_GT(sound.size(), size_t(start) + 96000);
        const std::vector<uint8_t> ours = importer.Audio(file, start, 96000);
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), sound.begin() + start)) << path;
        importer.Close(file);
        std::filesystem::remove(path);
    }
    importer.Shutdown();
}

}  // namespace
}  // namespace importtest
