// `dvhost import` as a user runs it: what it tells of a file, the frames it writes as PNG and
// raw BGRA next to ffmpeg's decode of the same file, the WAV next to ffmpeg's extraction, the
// refusals; and `dvhost demo` importing its own export back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/dv_facts.h"
#include "tests/import/peer_files.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/dvhost/json_reader.h"

namespace importtest {
namespace {

using dvtest::ShellQuote;

// The path is quoted once here, so tests can paste the result straight into a shell command line.
std::string Dvhost() { return ShellQuote(DV_TEST_BIN_DIR "/dvhost"); }

// Reads the whole file as bytes. A file that can't be opened gives an empty vector and no error,
// so a missing output shows up in the callers as a wrong size or a mismatch.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Mean absolute difference per byte over the range that starts at `from`. Nothing is
// bounds-checked: both vectors must hold at least from + bytes bytes, and `bytes` must not be 0.
// For {10, 20} against {13, 19} the sum is 3 + 1 and the result 2.0.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from, size_t bytes) {
    int64_t sum = 0;
    for (size_t i = from; i < from + bytes; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return double(sum) / double(bytes);
}

// Tests on this fixture read peer files, so the need for them is stated once in SetUp. The demo
// test makes its own input and therefore uses a plain TEST.
class DvhostImport : public ::testing::Test {
protected:
    void SetUp() override {
        DV_NEEDS_PEER_FILES();
    }
    // googletest builds a new fixture for each test, so each one gets its own directory and names
    // such as x.wav can be used again without clashing.
    dvtest::TempDir dir_;
};

// Runs the import without any output option, so only the description is produced, first as JSON
// for three files and then as text for one of them.
TEST_F(DvhostImport, TellsWhatTheHostLearnsOfAFile) {
    struct Case {
        const char* file;
        int frames;
        int rate;
    };
    for (const Case c : {Case{"ffmpeg-48k", 60, 48000}, Case{"ffmpeg-32k", 45, 32000}, Case{"dvgrab-type1", 59, 48000}}) {
        const dvtest::CommandResult run = dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath(c.file)) + " --json");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // A new node for each case, so no value of the previous file can satisfy a check.
        JsonNode j;
        ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
        EXPECT_TRUE(j.Bool("ok"));
        EXPECT_EQ(j.Num("description/width"), 720);
        EXPECT_EQ(j.Num("description/height"), 480);
        // The time scale divided by the units per frame is the frame rate: 2997 / 100 = 29.97
        // frames per second.
        EXPECT_EQ(j.Num("description/timeScale"), 2997);
        EXPECT_EQ(j.Num("description/unitsPerFrame"), 100);
        EXPECT_EQ(j.Num("description/frames"), c.frames) << c.file;
        // The duration is counted in time-scale units, not frames: 60 frames of 100 units give
        // 6000, and 45 give 4500.
        EXPECT_EQ(j.Num("description/videoDuration"), c.frames * 100) << c.file;
        EXPECT_EQ(j.Num("description/audioRate"), c.rate) << c.file;
        EXPECT_EQ(j.Num("description/audioBits"), 16);
    }
    // Without --json the same facts come as readable text on standard output.
    const dvtest::CommandResult text = dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath("ffmpeg-48k")));
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("48000 Hz, 16 bits"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("60 frames"), std::string::npos) << text.out;
}

// Decodes the same frames twice, by dvhost and by ffmpeg, and compares them with a small
// tolerance. The PNGs are then held to dvhost's own raw frames, where the match must be exact.
TEST_F(DvhostImport, RawFramesAreFfmpegsDecodeAndPngsHoldTheSamePictures) {
    const std::string raw = dir_.File("frames.bgra");
    const std::string png = dir_.File("png");
    // The end of the range is exclusive: 10:14 asks for frames 10, 11, 12 and 13, which is why
    // four frames are expected below.
    const dvtest::CommandResult run = dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath("dvgrab-type2")) +
                                                         " --frames 10:14 --raw " + ShellQuote(raw) + " --png " +
                                                         ShellQuote(png) + " --quiet");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int frames = 0;
    const std::vector<uint8_t> reference = FfmpegFrames(PeerPath("dvgrab-type2"), &frames);
    const std::vector<uint8_t> ours = ReadFile(raw);
    const size_t frameBytes = dv::kHostFrameBytes;
    // Stops the test on a wrong size, because the loop slices `ours` by frame without checking its
    // bounds.
    ASSERT_EQ(ours.size(), 4 * frameBytes);
    for (int k = 0; k < 4; ++k) {
        // The reference starts at the file's frame 0 but the raw output at frame 10, so the two
        // offsets differ by ten frames: for k = 0 this takes frame 10 of the reference and the
        // first frame of ours.
        const std::vector<uint8_t> theirs(reference.begin() + long((10 + k) * frameBytes),
                                          reference.begin() + long((11 + k) * frameBytes));
        const std::vector<uint8_t> mine(ours.begin() + long(k * frameBytes), ours.begin() + long((k + 1) * frameBytes));
        // Two DV decoders may round differently, so a mean of up to 2 levels per byte is allowed.
        // A picture stored bottom row first would go far beyond that.
        EXPECT_LE(MeanDifference(mine, theirs, 0, frameBytes), 2.0) << "frame " << 10 + k << ", top row first";
        // The PNG holds the same picture: ffmpeg reads it back to the raw frame's bytes.
        char name[32];
        // PNGs are numbered by the frame's place in the file, not in the output: the first one
        // here is frame_000010.png.
        std::snprintf(name, sizeof name, "/frame_%06d.png", 10 + k);
        const std::string back = dir_.File("back.bgra");
        // back.bgra is written again for each frame, so ffmpeg needs -y to replace it.
        ASSERT_TRUE(RunShell("ffmpeg -nostdin -v error -y -i " + ShellQuote(png + name) + " -f rawvideo -pix_fmt bgra " +
                        ShellQuote(back)));
        // PNG is lossless, so any differing byte means that the two outputs did not get the same
        // picture.
        EXPECT_EQ(ReadFile(back), mine) << name;
    }
}

TEST_F(DvhostImport, ScaledFramesHaveTheAskedSize) {
    const std::string raw = dir_.File("small.bgra");
    const dvtest::CommandResult run = dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath("ffmpeg-48k")) +
                                                         " --frames 3:5 --size 360x240 --raw " + ShellQuote(raw) + " --quiet");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Frames 3 and 4 at four bytes a pixel: 2 x 360 x 240 x 4 = 691200 bytes. Only the size is
    // checked, not the scaled picture.
    EXPECT_EQ(ReadFile(raw).size(), size_t(2 * 360 * 240 * 4));
}

// Goes through the importable peer files and compares the sound byte for byte with what ffmpeg
// extracts from the same file.
TEST_F(DvhostImport, TheWavHoldsTheWholeSoundAtTheFilesRate) {
    for (const PeerFile& peer : ImportablePeers()) {
        const std::string wav = dir_.File(peer.name + ".wav");
        const dvtest::CommandResult run =
            dvtest::RunCommand(Dvhost() + " import " + ShellQuote(peer.path) + " --wav " + ShellQuote(wav) + " --quiet");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<uint8_t> file = ReadFile(wav);
        // A canonical WAV header is 44 bytes long. This check must come before the read at offset
        // 24 and the slice from offset 44.
        ASSERT_GT(file.size(), 44u);
        uint32_t rate = 0;
        // The sample rate is a little-endian 32-bit number at byte 24 of the header. It is copied
        // as it stands, so the test expects a little-endian machine.
        std::memcpy(&rate, file.data() + 24, 4);
        EXPECT_EQ(rate, uint32_t(peer.sampleRate)) << peer.name;
        // Everything after the 44 bytes is taken as samples, so an extra chunk in the header or
        // after the data would make the comparison fail.
        const std::vector<uint8_t> sound(file.begin() + 44, file.end());
        const std::vector<uint8_t> reference = FfmpegSound(peer.path);
        // The message gives both sizes, which tells sound that is too short or too long from sound
        // with wrong values.
        EXPECT_EQ(sound, reference) << peer.name << ": " << sound.size() << " bytes, ffmpeg " << reference.size();
    }
}

// Separates two kinds of failure: a file the importer refuses exits with 1 and still prints JSON,
// while a wrong argument exits with 2.
TEST_F(DvhostImport, ARefusedFileGivesTheImportersAnswerAndFails) {
    struct Case {
        const char* file;
        int answer;
    };
    for (const Case c : {Case{"capital-handler", 301}, Case{"no-sound", 2}, Case{"not-avi", 301}}) {
        const dvtest::CommandResult run = dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath(c.file)) + " --json");
        EXPECT_EQ(run.exitCode, 1) << c.file;
        // This is a substring search, and "answered 2" would also match a longer number that
        // starts with 2. The openAnswer check below pins the exact value.
        EXPECT_NE(run.err.find("answered " + std::to_string(c.answer)), std::string::npos) << run.err;
        JsonNode j;
        ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
        EXPECT_FALSE(j.Bool("ok"));
        EXPECT_EQ(j.Num("openAnswer"), c.answer) << c.file;
    }
    // The file itself is good here, so the zero width alone must cause the usage error.
    const dvtest::CommandResult usage = dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath("ffmpeg-48k")) + " --size 0x480");
    EXPECT_EQ(usage.exitCode, 2);
}

// The demo exports a movie and imports it again in one run, and the checks read its JSON report of
// that comparison.
TEST(DvhostDemo, ImportsItsOwnExportBackFrameForFrameWithTheExactTone) {
    dvtest::TempDir dir;
    // The assignment in front of the command sets the variable for that command only and points it
    // into the test's own directory.
    const std::string env = "DV_REGISTRY=" + ShellQuote(dir.File("registry")) + " ";
    const dvtest::CommandResult run = dvtest::RunCommand(env + Dvhost() + " demo --frames 40 --json --quiet --out " +
                                                         ShellQuote(dir.File("demo.avi")));
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    JsonNode j;
    ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
    EXPECT_TRUE(j.Bool("importBack/ok"));
    // The count matters as much as the zero below: no frame would be out of place if none had been
    // compared.
    EXPECT_EQ(j.Num("importBack/framesCompared"), 40);
    EXPECT_EQ(j.Num("importBack/framesOutOfPlace"), 0);
    EXPECT_EQ(j.Num("importBack/describedRate"), 32000);
    EXPECT_EQ(j.Num("importBack/soundBytesDiffering"), 0);
    // Equal lengths complete the check above, since the absence of differing bytes alone doesn't
    // show that the whole sound came back.
    EXPECT_EQ(j.Num("importBack/soundBytes"), j.Num("importBack/soundBytesRendered"));
}

}  // namespace
}  // namespace importtest

namespace importtest {
namespace {

// Each case must exit with 1, name its own cause on standard error and still print JSON with ok
// false.
TEST_F(DvhostImport, EveryRefusalNamesItsCause) {
    const std::string folder = dir_.File("folder.avi");
    std::filesystem::create_directories(folder);
    const std::string empty = dir_.File("empty.avi");
    // Opening the stream creates the file and closing it at once leaves it with no bytes.
    std::ofstream(empty).close();
    const std::string fifo = dir_.File("fifo.avi");
    ASSERT_TRUE(RunShell("mkfifo " + ShellQuote(fifo)));
    // The name has 304 characters, more than the 255 that common file systems take, so the file is
    // only named here and not created.
    const std::string longPath = dir_.File(std::string(300, 'x') + ".avi");
    struct Case {
        std::string path;
        const char* cause;
    };
    // The first five paths are made or named in the temporary directory and fail before their
    // content matters. The others are peer files, refused for what they contain.
    const Case cases[] = {
        {dir_.File("missing.avi"), "no such file"},
        {folder, "a folder"},
        {fifo, "not a regular file"},
        {empty, "empty"},
        {longPath, "characters long"},
        {PeerPath("truncated-header"), "truncated"},
        {PeerPath("not-avi"), "not an AVI file"},
        {PeerPath("mjpeg"), "another codec: its video handler is \"MJPG\""},
        {PeerPath("capital-handler"), "\"DVSD\" in capitals"},
        {PeerPath("no-sound"), "no sound stream"},
        {PeerPath("sound-unknown"), "its sound (format 0x1234, 2 channels, 16 bits, 32000 Hz) can't be converted"},
        {PeerPath("pal"), "PAL DV, 720 x 576 at 25 fps: this importer reads NTSC DV"},
        {PeerPath("dvcpro-hd"), "DVCPRO HD, 1280 x 1080"},
    };
    for (const Case& c : cases) {
        // A FIFO that nobody writes must not be waited on.
        const dvtest::CommandResult run =
            dvtest::RunCommand("timeout 60 " + Dvhost() + " import " + ShellQuote(c.path) + " --json");
        // `timeout` exits with 124 when it has to stop the command, so an import that hangs fails
        // here too.
        EXPECT_EQ(run.exitCode, 1) << c.path;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << c.cause << " in: " << run.err;
        JsonNode j;
        ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
        EXPECT_FALSE(j.Bool("ok"));
    }
}

// Asks for the whole file, whose index names frames that lie past its end. The import must report
// those frames and fail, while a range that stays within the held frames succeeds.
TEST_F(DvhostImport, FramesTheFileDoesNotHoldAreNamedAndTheImportFails) {
    const std::string raw = dir_.File("frames.bgra");
    const dvtest::CommandResult run = dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath("index-past-end")) +
                                                         " --raw " + ShellQuote(raw) + " --json --quiet");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("35 frames could not be decoded"), std::string::npos) << run.err;
    // The list starts with 10 directly after the colon, which shows that frames 0 to 9 were not
    // counted as lost.
    EXPECT_NE(run.err.find(": 10, 11, 12, 13"), std::string::npos) << run.err;
    JsonNode j;
    ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
    EXPECT_FALSE(j.Bool("ok"));
    EXPECT_EQ(j.Num("frames/notDecoded"), 35);
    // The frames the file holds, alone, are delivered whole.
    const dvtest::CommandResult held = dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath("index-past-end")) +
                                                          " --frames 0:10 --raw " + ShellQuote(raw) + " --quiet");
    EXPECT_EQ(held.exitCode, 0) << held.err;
}

// The file is cut while dvhost holds it open: the raw output is a FIFO, on whose opening the
// import waits once it has read the file's index, and the test cuts the file before it reads.
TEST_F(DvhostImport, AFileCutShortDuringTheImportNamesTheFramesItLost) {
    // The test works on a copy because it cuts the file, and the peer file must stay whole for the
    // other tests.
    const std::string input = dir_.File("cut.avi");
    std::filesystem::copy_file(PeerPath("ffmpeg-32k"), input);
    const std::string fifo = dir_.File("frames.fifo");
    ASSERT_TRUE(RunShell("mkfifo " + ShellQuote(fifo)));
    const auto size = std::filesystem::file_size(input);
    // Written by the thread below and read only after join(), so it needs no lock.
    dvtest::CommandResult run;
    // RunCommand returns only when the command ends, and dvhost can't end before the FIFO is read.
    // Running it on the test's own thread would leave both waiting.
    std::thread import([&] {
        run = dvtest::RunCommand("timeout 120 " + Dvhost() + " import " + ShellQuote(input) + " --raw " +
                                 ShellQuote(fifo) + " --quiet");
    });
    // Opening the FIFO for reading waits for dvhost to open it for writing: by then it has
    // described the file and read its index.
    std::ifstream frames(fifo, std::ios::binary);
    std::filesystem::resize_file(input, size / 2);
    std::vector<char> sink(1 << 20);
    // The last read is usually short and makes the stream fail, so gcount() keeps the loop going
    // for it. The FIFO must be drained to its end: with a full pipe dvhost would block on writing
    // and join() would wait for it.
    while (frames.read(sink.data(), std::streamsize(sink.size())) || frames.gcount() > 0) {
    }
    import.join();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("could not be decoded"), std::string::npos) << run.err;
    // A list that starts with frame 0 would mean that the import gave up the whole file and not
    // just the part behind the cut.
    EXPECT_EQ(run.err.find("could not be decoded (the file does not hold them): 0,"), std::string::npos)
        << "the frames before the cut were held: " << run.err;
}

TEST_F(DvhostImport, SoundTheIndexPutsPastTheEndIsNamedAndTheImportFails) {
    const dvtest::CommandResult run = dvtest::RunCommand(Dvhost() + " import " +
                                                         ShellQuote(PeerPath("sound-index-past-end")) + " --wav " +
                                                         ShellQuote(dir_.File("x.wav")) + " --quiet --json");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("sound chunks could not be read"), std::string::npos) << run.err;
    JsonNode j;
    ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
    EXPECT_FALSE(j.Bool("ok"));
    // Only some loss is required, as the number of chunks is not what this test is about.
    EXPECT_GT(j.Num("sound/chunksNotRead"), 0);
}

// The range 90:100 lies wholly past a file of 45 frames. That counts as a wrong argument, hence
// exit code 2 and not 1.
TEST_F(DvhostImport, AFrameRangePastTheEndIsRefusedWithTheFilesLength) {
    const dvtest::CommandResult run = dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath("ffmpeg-32k")) +
                                                         " --frames 90:100 --raw " + ShellQuote(dir_.File("x.bgra")));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("has 45 frames (0 to 44)"), std::string::npos) << run.err;
}

// Leaves out --quiet so that the progress is printed, and looks at the sound's line alone: it must
// count bytes, and a frame rate would make no sense there.
TEST_F(DvhostImport, TheSoundProgressCountsBytes) {
    const dvtest::CommandResult run = dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath("ffmpeg-32k")) +
                                                         " --wav " + ShellQuote(dir_.File("x.wav")));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const size_t sound = run.err.find("sound [");
    ASSERT_NE(sound, std::string::npos) << run.err;
    // Takes the text from "sound [" to the end of its line. If no newline follows, find() gives
    // npos and substr() stops at the end of the string.
    const std::string line = run.err.substr(sound, run.err.find('\n', sound) - sound);
    EXPECT_NE(line.find(" bytes "), std::string::npos) << line;
    EXPECT_EQ(line.find("fps"), std::string::npos) << line;
    // dvgrab's type-1 file goes through FFmpeg's AVI reader, which complains of it; none of that
    // reaches the user.
    const dvtest::CommandResult type1 =
        dvtest::RunCommand(Dvhost() + " import " + ShellQuote(PeerPath("dvgrab-type1")) + " --frames 0:2 --raw " +
                           ShellQuote(dir_.File("y.bgra")) + " --quiet");
    EXPECT_EQ(type1.exitCode, 0);
    // FFmpeg starts the log lines of its AVI reader with "[avi @", so this prefix would give away
    // a message that slipped through.
    EXPECT_EQ(type1.err.find("[avi @"), std::string::npos) << type1.err;
}

}  // namespace
}  // namespace importtest
