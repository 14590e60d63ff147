// dvhost export --from MOVIE: any movie FFmpeg reads as the host's timeline, rendered frame by
// frame through the same render path as the built-in timeline: pictures fitted into 720 x 480
// with their shape kept, sound at 32000 Hz stereo, the movie's length.
#include <cmath>
#include <cstring>
#include <fstream>

#include "tests/dvhost/dvhost_test_fixture.h"
#include "tests/support/peer_media.h"

namespace {

using exporttest::Capture;
using exporttest::Probe;
using exporttest::ProbedFile;
using exporttest::ShellQuote;
using exporttest::SoundBytesOfFrames;

class DvhostMovieTimeline : public DvhostTest {
protected:
    void SetUp() override {
        if (!exporttest::FfprobeAvailable()) DV_NEEDS_PEER_TOOL("ffprobe is not on PATH");
        RegisterFeed();
    }
    std::string Out(const char* name = "out.avi") const { return dir_.File(name); }
    // A movie of ffmpeg's test picture and a 440 Hz tone.
    std::string MakeMovie(const std::string& name, const std::string& size, int rate, double seconds) {
        const std::string path = dir_.File(name);
        int code = -1;
        Capture("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                    " -f lavfi -i sine=frequency=440:sample_rate=44100 -t " + std::to_string(seconds) +
                    " -pix_fmt yuv420p " + ShellQuote(path),
                &code);
        EXPECT_EQ(code, 0) << "ffmpeg could not make " << name;
        return path;
    }
    // Frame `n` of `file` as 720 x 480 grey levels.
    std::string GreyFrame(const std::string& file, int n) {
        int code = -1;
        const std::string grey = Capture("ffmpeg -v error -i " + ShellQuote(file) + " -vf \"select=eq(n\\," +
                                             std::to_string(n) + ")\" -frames:v 1 -pix_fmt gray -f rawvideo -",
                                         &code);
        EXPECT_EQ(code, 0);
        return grey;
    }
    std::vector<int16_t> Sound(const std::string& command) {
        int code = -1;
        const std::string bytes = Capture(command, &code);
        EXPECT_EQ(code, 0) << command;
        std::vector<int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }
};

double RowLuma(const std::string& grey, int y) {
    double sum = 0;
    for (int x = 0; x < 720; ++x) sum += uint8_t(grey[size_t(y) * 720 + x]);
    return sum / 720;
}

double ColumnLuma(const std::string& grey, int x) {
    double sum = 0;
    for (int y = 0; y < 480; ++y) sum += uint8_t(grey[size_t(y) * 720 + x]);
    return sum / 480;
}

TEST_F(DvhostMovieTimeline, FiveSecondsOfAWideMovieBecome150FramesWithItsSound) {
    const std::string movie = MakeMovie("movie.mp4", "1280x720", 25, 5);
    const DvhostRun run = Run({"export", Out(), "--from", movie});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoCodec, "dvvideo");
    EXPECT_EQ(p.videoFrames, 150);
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, 150));

    // 16:9 on a 4:3 screen: bars above and below, the picture between.
    const std::string grey = GreyFrame(Out(), 75);
    ASSERT_EQ(grey.size(), size_t(720 * 480));
    EXPECT_LT(RowLuma(grey, 20), 25) << "black bar at the top";
    EXPECT_LT(RowLuma(grey, 460), 25) << "black bar at the bottom";
    EXPECT_GT(RowLuma(grey, 240), 60) << "the picture in the middle";
    EXPECT_GT(ColumnLuma(grey, 4), 40) << "the picture is as wide as the frame";

    // The sound is the movie's, as ffmpeg itself resamples it to 32 kHz stereo.
    const std::vector<int16_t> ours =
        Sound("ffmpeg -v error -i " + ShellQuote(Out()) + " -f s16le -acodec pcm_s16le -");
    const std::vector<int16_t> theirs =
        Sound("ffmpeg -v error -i " + ShellQuote(movie) + " -vn -ar 32000 -ac 2 -f s16le -acodec pcm_s16le -");
    ASSERT_EQ(int64_t(ours.size()) * 2, SoundBytesOfFrames(0, 150));
    const size_t n = std::min(ours.size(), theirs.size()) - 4000;
    double signal = 0, difference = 0;
    for (size_t i = 2000; i < n; ++i) {
        signal += double(theirs[i]) * theirs[i];
        difference += double(ours[i] - theirs[i]) * (ours[i] - theirs[i]);
    }
    EXPECT_GT(signal / double(n), 1e5) << "the movie has sound";
    EXPECT_LT(difference, signal * 1e-3) << "our sound follows the movie's";
}

TEST_F(DvhostMovieTimeline, ATallMovieIsFittedBetweenBarsAtTheSides) {
    const std::string movie = MakeMovie("tall.mp4", "240x320", 30, 1);
    const DvhostRun run = Run({"export", Out(), "--from", movie});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string grey = GreyFrame(Out(), 10);
    ASSERT_EQ(grey.size(), size_t(720 * 480));
    EXPECT_LT(ColumnLuma(grey, 20), 25);
    EXPECT_LT(ColumnLuma(grey, 700), 25);
    EXPECT_GT(ColumnLuma(grey, 360), 40);
    EXPECT_GT(RowLuma(grey, 4), 20) << "as tall as the frame";
}

TEST_F(DvhostMovieTimeline, StartAndFramesPickPartOfTheMovie) {
    const std::string movie = MakeMovie("movie.mp4", "640x480", 30, 2);
    ASSERT_EQ(Run({"export", Out("whole.avi"), "--from", movie}).exitCode, 0);
    const DvhostRun run = Run({"export", Out(), "--from", movie, "--start", "30", "--frames", "10"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoFrames, 10);
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(30, 40));
    EXPECT_EQ(GreyFrame(Out(), 0), GreyFrame(Out("whole.avi"), 30)) << "the same picture as in the whole";
    EXPECT_EQ(GreyFrame(Out(), 9), GreyFrame(Out("whole.avi"), 39));
}

TEST_F(DvhostMovieTimeline, MoreFramesThanTheMovieHoldsAreRefused) {
    const std::string movie = MakeMovie("movie.mp4", "320x240", 30, 1);
    const DvhostRun run = Run({"export", Out(), "--from", movie, "--frames", "60"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("holds 30 frames (0 to 29)"), std::string::npos) << run.err;
}

TEST_F(DvhostMovieTimeline, AFileThatIsNoMovieIsRefused) {
    const std::string notMovie = dir_.File("notes.txt");
    std::ofstream(notMovie) << "no pictures here";
    const DvhostRun run = Run({"export", Out(), "--from", notMovie});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(notMovie), std::string::npos) << run.err;
    const DvhostRun both = Run({"export", Out(), "--from", notMovie, "--video-in", notMovie});
    EXPECT_EQ(both.exitCode, 2);
    const DvhostRun pipe = Run({"export", Out(), "--from", "/dev/stdin"});
    EXPECT_EQ(pipe.exitCode, 2);
    EXPECT_NE(pipe.err.find("not a regular file"), std::string::npos) << pipe.err;
}

// A full-range movie (what cameras and JPEG-based codecs give): the scaler is told the range
// instead of warning about it for every frame; --quiet leaves no line at all.
TEST_F(DvhostMovieTimeline, AFullRangeMovieWarnsAtMostOnceAndNotWhenQuiet) {
    const std::string movie = dir_.File("full-range.avi");
    int code = -1;
    Capture(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=30 -t 1 -pix_fmt yuvj420p -c:v mjpeg " +
            ShellQuote(movie),
        &code);
    ASSERT_EQ(code, 0);
    const DvhostRun loud = Run({"export", Out(), "--from", movie});
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    const size_t first = loud.err.find("deprecated");
    if (first != std::string::npos) {
        EXPECT_EQ(loud.err.find("deprecated", first + 1), std::string::npos) << "once: " << loud.err;
    }
    const DvhostRun quiet = Run({"export", Out("quiet.avi"), "--from", movie, "--quiet"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(Probe(Out("quiet.avi")).videoFrames, 30);
}

TEST_F(DvhostMovieTimeline, StandardInputAsTheMovieIsRefusedWithTheWayThatWorks) {
    const DvhostRun run = Run({"export", Out(), "--from", "-"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("--from cannot read standard input"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--video-in -"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("exporting"), std::string::npos) << run.err;
}

}  // namespace
