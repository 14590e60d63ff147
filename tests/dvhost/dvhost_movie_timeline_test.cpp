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

// Makes movies with ffmpeg, has dvhost export them, and reads both back as grey frames or 16-bit
// samples for the tests to compare.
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
        // Both generated sources would run without end, so -t gives the movie its length.
        Capture("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                    " -f lavfi -i sine=frequency=440:sample_rate=44100 -t " + std::to_string(seconds) +
                    " -pix_fmt yuv420p " + ShellQuote(path),
                &code);
        // The ASSERT macros only work in functions that return void, so this helper records the
        // failure and goes on.
        EXPECT_EQ(code, 0) << "ffmpeg could not make " << name;
        return path;
    }
    // Frame `n` of `file` as 720 x 480 grey levels.
    std::string GreyFrame(const std::string& file, int n) {
        int code = -1;
        // Counts frames from 0 and stops after the one chosen. The comma is escaped for ffmpeg,
        // which would otherwise take it as the start of another filter. Nothing is scaled, so
        // `file` must already be 720 x 480, and a frame past the end gives no picture bytes.
        const std::string grey = Capture("ffmpeg -v error -i " + ShellQuote(file) + " -vf \"select=eq(n\\," +
                                             std::to_string(n) + ")\" -frames:v 1 -pix_fmt gray -f rawvideo -",
                                         &code);
        EXPECT_EQ(code, 0);
        return grey;
    }
    // Frame `n` of `file` through `filters` (ffmpeg's own reading, turned as players turn it),
    // as 720 x 480 grey levels.
    std::string FilteredGreyFrame(const std::string& file, int n, const std::string& filters) {
        int code = -1;
        // The extra filters come after the selection, so `n` counts the file's own frames. They
        // must end in a 720 x 480 picture for the result to be comparable with GreyFrame.
        const std::string grey =
            Capture("ffmpeg -v error -i " + ShellQuote(file) + " -vf \"select=eq(n\\," + std::to_string(n) +
                        ")," + filters + "\" -frames:v 1 -pix_fmt gray -f rawvideo -",
                    &code);
        EXPECT_EQ(code, 0);
        return grey;
    }
    // Runs a command that writes raw 16-bit samples to its output and copies the bytes into
    // int16_t values. Channels stay interleaved unless the command mixes them down.
    std::vector<int16_t> Sound(const std::string& command) {
        int code = -1;
        const std::string bytes = Capture(command, &code);
        EXPECT_EQ(code, 0) << command;
        std::vector<int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }
};

// Mean grey level of row `y`, used to tell black bars above and below from the picture. `grey`
// must be a full 720 x 480 frame, as the index is not checked.
double RowLuma(const std::string& grey, int y) {
    double sum = 0;
    for (int x = 0; x < 720; ++x) sum += uint8_t(grey[size_t(y) * 720 + x]);
    return sum / 720;
}

// Peak signal-to-noise ratio in dB, higher for more similar pictures. If every pixel is off by 10,
// the mean square is 100 and the result 10 x log10(65025 / 100), about 28.1.
double Psnr(const std::string& a, const std::string& b) {
    // Frames that can't be compared get the worst score, so a missing frame fails a check for a
    // minimum.
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        sum += d * d;
    }
    // Equal pictures would divide by zero, so they get a fixed high score instead.
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// The same mean down a column, for bars at the sides.
double ColumnLuma(const std::string& grey, int x) {
    double sum = 0;
    for (int y = 0; y < 480; ++y) sum += uint8_t(grey[size_t(y) * 720 + x]);
    return sum / 480;
}

// Covers the whole path for a movie whose shape, frame rate and sample rate all differ from DV's.
// Its 125 pictures at 25 a second are shown over 5 s, which at 29.97 frames a second is 149.85, so
// 150 frames.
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
    // A 16:9 picture as wide as a 4:3 screen takes three quarters of its height, 360 of 480 rows.
    // The bars are then rows 0 to 59 and 420 to 479, and rows 20 and 460 lie well inside them.
    EXPECT_LT(RowLuma(grey, 20), 25) << "black bar at the top";
    EXPECT_LT(RowLuma(grey, 460), 25) << "black bar at the bottom";
    EXPECT_GT(RowLuma(grey, 240), 60) << "the picture in the middle";
    // The column crosses both bars, which pull its mean down, so the limit is lower than for the
    // middle row.
    EXPECT_GT(ColumnLuma(grey, 4), 40) << "the picture is as wide as the frame";

    // The sound is the movie's, as ffmpeg itself resamples it to 32 kHz stereo.
    const std::vector<int16_t> ours =
        Sound("ffmpeg -v error -i " + ShellQuote(Out()) + " -f s16le -acodec pcm_s16le -");
    const std::vector<int16_t> theirs =
        Sound("ffmpeg -v error -i " + ShellQuote(movie) + " -vn -ar 32000 -ac 2 -f s16le -acodec pcm_s16le -");
    ASSERT_EQ(int64_t(ours.size()) * 2, SoundBytesOfFrames(0, 150));
    // Leaves out the ends of the sound, where two resamplers may differ most. The margins count
    // single values, so the first 2000 are 1000 stereo sample frames, about 31 ms.
    const size_t n = std::min(ours.size(), theirs.size()) - 4000;
    double signal = 0, difference = 0;
    for (size_t i = 2000; i < n; ++i) {
        // The first factor is a double, so the squares can't overflow an int.
        signal += double(theirs[i]) * theirs[i];
        difference += double(ours[i] - theirs[i]) * (ours[i] - theirs[i]);
    }
    EXPECT_GT(signal / double(n), 1e5) << "the movie has sound";
    // The energy of the difference must be under a thousandth of the sound's own, 30 dB below it.
    // A shift in time or a wrong pitch would exceed that.
    EXPECT_LT(difference, signal * 1e-3) << "our sound follows the movie's";
}

TEST_F(DvhostMovieTimeline, ATallMovieIsFittedBetweenBarsAtTheSides) {
    const std::string movie = MakeMovie("tall.mp4", "240x320", 30, 1);
    const DvhostRun run = Run({"export", Out(), "--from", movie});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string grey = GreyFrame(Out(), 10);
    ASSERT_EQ(grey.size(), size_t(720 * 480));
    // A 3:4 picture as tall as the screen is about 405 of 720 columns wide. It starts near column
    // 157 and ends near 563, so columns 20 and 700 are in the bars.
    EXPECT_LT(ColumnLuma(grey, 20), 25);
    EXPECT_LT(ColumnLuma(grey, 700), 25);
    EXPECT_GT(ColumnLuma(grey, 360), 40);
    // Close to half of this row is bar, which is why a mean above 20 is enough here.
    EXPECT_GT(RowLuma(grey, 4), 20) << "as tall as the frame";
}

// Exports the movie once whole and once in part, and expects the part to hold the same pictures as
// that stretch of the whole.
TEST_F(DvhostMovieTimeline, StartAndFramesPickPartOfTheMovie) {
    const std::string movie = MakeMovie("movie.mp4", "640x480", 30, 2);
    ASSERT_EQ(Run({"export", Out("whole.avi"), "--from", movie}).exitCode, 0);
    const DvhostRun run = Run({"export", Out(), "--from", movie, "--start", "30", "--frames", "10"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoFrames, 10);
    // Takes the range 30 to 40 and not 0 to 10, as the number of samples in ten frames depends on
    // where they start.
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(30, 40));
    // Frame 0 of the part is frame 30 of the whole. Both go through the same render and encoding,
    // so the decoded pictures must be equal and not just alike.
    EXPECT_EQ(GreyFrame(Out(), 0), GreyFrame(Out("whole.avi"), 30)) << "the same picture as in the whole";
    EXPECT_EQ(GreyFrame(Out(), 9), GreyFrame(Out("whole.avi"), 39));
}

TEST_F(DvhostMovieTimeline, MoreFramesThanTheMovieHoldsAreRefused) {
    const std::string movie = MakeMovie("movie.mp4", "320x240", 30, 1);
    const DvhostRun run = Run({"export", Out(), "--from", movie, "--frames", "60"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // One second at 29.97 frames a second comes to 30 frames, the length the refusal has to name.
    EXPECT_NE(run.err.find("holds 30 frames (0 to 29)"), std::string::npos) << run.err;
}

TEST_F(DvhostMovieTimeline, AFileThatIsNoMovieIsRefused) {
    const std::string notMovie = dir_.File("notes.txt");
    std::ofstream(notMovie) << "no pictures here";
    const DvhostRun run = Run({"export", Out(), "--from", notMovie});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(notMovie), std::string::npos) << run.err;
    // Two sources for the pictures contradict each other, so this is refused as a wrong use of the
    // options.
    const DvhostRun both = Run({"export", Out(), "--from", notMovie, "--video-in", notMovie});
    EXPECT_EQ(both.exitCode, 2);
    // A movie has to be a regular file, and standard input is not accepted under its device name
    // either.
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
    // The first run may print its usual lines. It only limits how often the scaler's warning
    // appears.
    const DvhostRun loud = Run({"export", Out(), "--from", movie});
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    const size_t first = loud.err.find("deprecated");
    // No warning at all is fine too. The second search starts one character further on, so it
    // can't find the same place again.
    if (first != std::string::npos) {
        EXPECT_EQ(loud.err.find("deprecated", first + 1), std::string::npos) << "once: " << loud.err;
    }
    const DvhostRun quiet = Run({"export", Out("quiet.avi"), "--from", movie, "--quiet"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    // Not even the scaler's own message may get through, so the whole stream is compared with an
    // empty string.
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(Probe(Out("quiet.avi")).videoFrames, 30);
}

TEST_F(DvhostMovieTimeline, StandardInputAsTheMovieIsRefusedWithTheWayThatWorks) {
    const DvhostRun run = Run({"export", Out(), "--from", "-"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("--from cannot read standard input"), std::string::npos) << run.err;
    // The message must name the option that does read standard input, so that the user can go on
    // from there.
    EXPECT_NE(run.err.find("--video-in -"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("exporting"), std::string::npos) << run.err;
}

// A phone's movie is stored sideways with a tag that says how to turn it: it is shown turned, and
// fitted as shown (a portrait picture between bars at the sides).
TEST_F(DvhostMovieTimeline, APictureTaggedToBeTurnedIsShownTurned) {
    // The base movie has no tag. The turned ones copy its stream without encoding it again, so
    // they differ from it only in how they are to be shown.
    const std::string plain = MakeMovie("plain.mp4", "320x240", 30, 1);
    struct Case {
        int rotate;
        const char* fit;  // ffmpeg's scale and pad to the place the picture takes when shown
    };
    // Turned by 90 or 270 degrees, 320 x 240 becomes 240 x 320. At full height that is 406 columns
    // wide with (720 - 406) / 2 = 157 of bar on each side. Turned by 180 it still fills the frame.
    const Case cases[] = {
        {90, "scale=406:480,pad=720:480:157:0"},
        {180, "scale=720:480"},
        {270, "scale=406:480,pad=720:480:157:0"},
    };
    // The picture as it is stored, which an export that ignores the tag would show.
    const std::string unturned = FilteredGreyFrame(plain, 10, "scale=720:480");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        const std::string turned = dir_.File("turned" + std::to_string(c.rotate) + ".mp4");
        int code = -1;
        Capture("ffmpeg -v error -y -i " + ShellQuote(plain) + " -c copy -metadata:s:v:0 rotate=" +
                    std::to_string(c.rotate) + " " + ShellQuote(turned),
                &code);
        ASSERT_EQ(code, 0);
        const std::string out = Out(("turned" + std::to_string(c.rotate) + ".avi").c_str());
        const DvhostRun run = Run({"export", out, "--from", turned});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string ours = GreyFrame(out, 10);
        const std::string shown = FilteredGreyFrame(turned, 10, c.fit);
        ASSERT_EQ(ours.size(), size_t(720 * 480));
        ASSERT_EQ(shown.size(), ours.size());
        // Scaled once turned by ffmpeg, turned once scaled by us: alike, not equal.
        EXPECT_GT(Psnr(ours, shown), 25) << "as players show it";
        EXPECT_LT(Psnr(ours, unturned), 20) << "not as it is stored";
        // Half a turn is the same in both directions, so there is no other way to rule out for
        // 180.
        if (c.rotate != 180) {
            // ffmpeg has already applied the tag before these filters run. Two quarter turns add
            // 180 degrees, so a picture meant for 90 stands at 270 and one meant for 270 at 90:
            // the result of turning in the wrong direction.
            const std::string otherWay =
                FilteredGreyFrame(turned, 10, std::string(c.rotate == 90 ? "transpose=2,transpose=2," : "") +
                                                  (c.rotate == 270 ? "transpose=1,transpose=1," : "") + c.fit);
            EXPECT_LT(Psnr(ours, otherWay), 20) << "not turned the other way";
        }
    }
}

// The picture starts a second after the movie (its sound) does: until it starts its first
// picture is shown, and the timeline runs to the picture's end, each picture at its time.
TEST_F(DvhostMovieTimeline, APictureThatStartsLateRunsToItsEnd) {
    const std::string movie = dir_.File("late.mp4");
    int code = -1;
    // The offset of 1.001 s is exactly 30 frames at 30000/1001 a second, and the picture's 2.002 s
    // are 60 frames. Late start and end therefore fall on whole frames of the timeline.
    Capture("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -itsoffset 1.001 -f lavfi"
            " -i testsrc2=size=320x240:rate=30000/1001:duration=2.002 -map 1:v -map 0:a -fps_mode passthrough"
            " -pix_fmt yuv420p -c:a aac " +
                ShellQuote(movie),
            &code);
    ASSERT_EQ(code, 0);
    const DvhostRun run = Run({"export", Out(), "--from", movie});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoFrames, 30 + 60) << "a second before the picture and its 60 frames";
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, 90));
    const std::string first = FilteredGreyFrame(movie, 0, "scale=720:480");
    EXPECT_GT(Psnr(GreyFrame(Out(), 0), first), 30) << "its first picture before it starts";
    EXPECT_GT(Psnr(GreyFrame(Out(), 30), first), 30);
    // One frame in the middle and the last one. Picture numbers lag by the 30 frames of the late
    // start: frame 45 shows picture 15, and frame 89 shows picture 59.
    for (int k : {45, 89}) {
        SCOPED_TRACE(k);
        const std::string ours = GreyFrame(Out(), k);
        const double at = Psnr(ours, FilteredGreyFrame(movie, k - 30, "scale=720:480"));
        EXPECT_GT(at, 30) << "picture " << k - 30 << " at frame " << k;
        // Neighbouring test pictures look much alike, so a minimum score alone would not notice an
        // error of one frame. The right picture has to win by 3 dB.
        EXPECT_GT(at, Psnr(ours, FilteredGreyFrame(movie, k - 31, "scale=720:480")) + 3) << "not the one before";
    }
}

// The sound starts a second after the picture: silence until it starts, then the sound at its
// time.
TEST_F(DvhostMovieTimeline, ASoundThatStartsLateIsPlacedAtItsTime) {
    const std::string movie = dir_.File("late_sound.mp4");
    int code = -1;
    // The picture runs for 3 s from the start, while the tone lasts 2 s and is put 1 s later, so
    // both end together.
    Capture("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=30000/1001:duration=3 -itsoffset 1"
            " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -map 0:v -map 1:a -pix_fmt yuv420p"
            " -c:a pcm_s16le " +
                ShellQuote(dir_.File("late_sound.mov")),
            &code);
    ASSERT_EQ(code, 0);
    const DvhostRun run = Run({"export", Out(), "--from", dir_.File("late_sound.mov")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Mixed down to one channel, so an index is a sample number and 32000 stands for one second.
    const std::vector<int16_t> ours =
        Sound("ffmpeg -v error -i " + ShellQuote(Out()) + " -f s16le -acodec pcm_s16le -ac 1 -");
    // The energy checks read up to sample 60000, so at least two seconds must be there.
    ASSERT_GT(ours.size(), size_t(32000 * 2));
    // Mean square of the samples from `from` up to but not including `to`. The range must not be
    // empty.
    auto energy = [&](size_t from, size_t to) {
        double e = 0;
        for (size_t i = from; i < to; ++i) e += double(ours[i]) * ours[i];
        return e / double(to - from);
    };
    // Stops 1000 samples, about 31 ms, before the tone is due. The next range starts as much after
    // it, so the onset itself is left to the last check.
    EXPECT_LT(energy(0, 31000), 1.0) << "silence before the sound starts";
    EXPECT_GT(energy(33000, 60000), 1e5) << "the sound after it starts";
    // The first sample that sounds is at 1 s, within a few samples.
    size_t onset = 0;
    while (onset < ours.size() && std::abs(ours[onset]) < 200) ++onset;
    // 40 samples at 32000 Hz are 1.25 ms, far less than a frame, so sound placed only to the
    // nearest frame would not be sure to pass.
    EXPECT_NEAR(double(onset), 32000.0, 40.0);
}

}  // namespace
