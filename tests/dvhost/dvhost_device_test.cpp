// dvhost device closing the loop: the plug-in posts the transport messages, the host's windows
// command the simulated deck, and the position the plug-in reports moves with real time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "tests/support/com_registry.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/dvcam/device_staging.h"

namespace {

struct StatusLine {
    std::string command;
    long frames = -1;
    long mode = -1;
    std::string deck;
    long fromMs = -1;  // the host's clock around the position read
    long toMs = -1;
    std::string raw;
};

// The number after `"name":` (with `separator` between), or -1.
long Field(const std::string& line, const std::string& name, const std::string& separator = ":") {
    const std::string key = "\"" + name + "\"" + separator;
    const size_t at = line.find(key);
    if (at == std::string::npos) return -1;
    return std::strtol(line.c_str() + at + key.size(), nullptr, 10);
}

std::string TextField(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const size_t at = line.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    return line.substr(start, line.find('"', start) - start);
}

class DvhostDeviceTest : public ::testing::Test {
protected:
    dvtest::CommandResult Dvhost(const std::string& arguments, const std::string& input = "") {
        std::string command = "DV_REGISTRY=" + dvtest::ShellQuote(dir_.File("registry")) + " " +
                              dvtest::ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " device " + arguments;
        if (!input.empty()) command = "printf " + dvtest::ShellQuote(input) + " | " + command;
        return dvtest::RunCommand(command);
    }
    static std::vector<StatusLine> Lines(const std::string& out) {
        std::vector<StatusLine> lines;
        size_t start = 0;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            const std::string line = out.substr(start, end - start);
            if (!line.empty() && line[0] == '{') {
                lines.push_back({TextField(line, "command"), Field(line, "positionFrames"),
                                 Field(line, "transportMode"), TextField(line, "deck"),
                                 Field(line, "statusFromMs"), Field(line, "statusToMs"), line});
            }
            start = end + 1;
        }
        return lines;
    }

    dvtest::TempDir dir_;
};

// A real wait: between two status requests the position moves by the time the host's own
// clock saw pass between the two reads, at 29.97 frames a second. Each read lies between the
// clock readings around its request, which bounds the time between them from both sides.
TEST_F(DvhostDeviceTest, PlayMovesTheTapeWithRealTimeAndStopHoldsIt) {
    const dvtest::CommandResult r = Dvhost("--json status play wait 0.8 status stop wait 0.4 status");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<StatusLine> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[0].mode, 0);
    EXPECT_EQ(lines[0].deck, "stop") << "a fresh deck";
    EXPECT_EQ(lines[0].frames, 0);
    const StatusLine& play = lines[1];
    EXPECT_EQ(play.mode, 1);
    EXPECT_EQ(play.deck, "play");
    EXPECT_NE(play.raw.find("{\"message\":1125,\"action\":\"play\"}"), std::string::npos)
        << "the host's window received the play message";

    const StatusLine& played = lines[3];
    EXPECT_GE(played.fromMs - play.toMs, 800) << "the wait is real";
    constexpr double kFramesPerMs = 30000.0 / 1001.0 / 1000.0;
    const long frames = played.frames - play.frames;
    EXPECT_GE(frames, long((played.fromMs - play.toMs) * kFramesPerMs) - 1) << r.out;
    EXPECT_LE(frames, long((played.toMs - play.fromMs) * kFramesPerMs) + 1) << r.out;
    EXPECT_EQ(played.deck, "play");

    const StatusLine& stopped = lines[4];
    EXPECT_EQ(stopped.mode, 0);
    EXPECT_EQ(stopped.deck, "stop");
    EXPECT_GE(stopped.frames, played.frames);
    EXPECT_EQ(lines[6].frames, stopped.frames) << "stop holds the position";
    EXPECT_GE(lines[6].fromMs - stopped.toMs, 400);
    EXPECT_NE(lines[6].raw.find("\"timecode\":\"00:00:"), std::string::npos);
}

TEST_F(DvhostDeviceTest, TheTapeKeepsItsPlaceBetweenRuns) {
    const dvtest::CommandResult wound = Dvhost("--json ff wait 0.3 stop");
    ASSERT_EQ(wound.exitCode, 0) << wound.err;
    const std::vector<StatusLine> first = Lines(wound.out);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_GT(first[2].frames, 100) << "twenty times play speed";
    const dvtest::CommandResult later = Dvhost("--json status");
    const std::vector<StatusLine> second = Lines(later.out);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].frames, first[2].frames);
}

// Two hosts drive one deck: the second winds and stops the tape while the first, which set it
// playing, is still connected. The first's leaving keeps the tape where the second left it,
// rather than writing back its own older view of a playing deck.
TEST_F(DvhostDeviceTest, TwoHostsOnOneDeckLoseNoCommand) {
    const std::string prefix = "DV_REGISTRY=" + dvtest::ShellQuote(dir_.File("registry")) + " " +
                               dvtest::ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " device --json ";
    const dvtest::CommandResult r = dvtest::RunCommand(
        prefix + "play wait 1.2 > " + dvtest::ShellQuote(dir_.File("first.out")) + " & sleep 0.4; " + prefix +
        "ff wait 0.3 stop; wait");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<StatusLine> second = Lines(r.out);
    ASSERT_EQ(second.size(), 3u) << r.out;
    EXPECT_EQ(second[0].deck, "fast-forward");
    EXPECT_GT(second[0].frames, 0) << "the second host found the tape the first set playing";
    EXPECT_EQ(second[2].deck, "stop");

    const dvtest::CommandResult later = Dvhost("--json status");
    ASSERT_EQ(later.exitCode, 0) << later.err;
    const std::vector<StatusLine> after = Lines(later.out);
    ASSERT_EQ(after.size(), 1u) << later.out;
    EXPECT_EQ(after[0].deck, "stop") << "the last command to land was the second host's stop";
    EXPECT_EQ(after[0].frames, second[2].frames);
}

// A deck file that is a FIFO would hang the deck's first look at the tape: it is refused in
// words and the deck runs without keeping its place.
TEST_F(DvhostDeviceTest, ADeckFileThatIsAFifoIsRefusedInWords) {
    const std::string deck = dir_.File("dvcam-dvcam.deck");
    ASSERT_EQ(mkfifo(deck.c_str(), 0644), 0);
    const dvtest::CommandResult r = Dvhost("--json status play");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 2u) << r.out;
    EXPECT_NE(r.err.find("deck state file " + deck + " is refused: it is a FIFO (named pipe)"), std::string::npos)
        << r.err;
}

// The host's transport modes run from 0 to 10; anything else is refused before the deck is
// touched, with the range in the message.
TEST_F(DvhostDeviceTest, AModeOutsideTheHostsRangeIsRefused) {
    for (const char* mode : {"99", "-1", "11", "1.5", "ten"}) {
        SCOPED_TRACE(mode);
        const dvtest::CommandResult r = Dvhost(std::string("mode ") + mode);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("mode takes a whole transport mode from 0 to 10"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("not '") + mode + "'"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    const dvtest::CommandResult ok = Dvhost("--json mode 10 mode 0");
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    const std::vector<StatusLine> lines = Lines(ok.out);
    ASSERT_EQ(lines.size(), 2u) << ok.out;
    EXPECT_EQ(lines[0].mode, 10);
    EXPECT_EQ(lines[1].mode, 0);
}

TEST_F(DvhostDeviceTest, ExportToTapeWhileTheDeckRunsShowsThePluginsWarning) {
    const dvtest::CommandResult r = Dvhost("--json pause export-to-tape stop export-to-tape stop");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<StatusLine> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[1].raw.find("\"text\":\"You should stop DVCAM when export to tape.\""), std::string::npos);
    EXPECT_NE(lines[1].raw.find("\"caption\":\"Device Control Plug-in\",\"style\":0,\"owner\":false"),
              std::string::npos);
    EXPECT_NE(lines[1].raw.find("\"messages\":[]"), std::string::npos);
    EXPECT_NE(r.err.find("[Device Control Plug-in] You should stop DVCAM when export to tape."), std::string::npos);
    EXPECT_NE(lines[3].raw.find("\"message\":1224"), std::string::npos) << "stopped: the host window's panel got it";
    EXPECT_NE(lines[3].raw.find("\"warnings\":[]"), std::string::npos);
    EXPECT_EQ(lines[3].deck, "record");
}

TEST_F(DvhostDeviceTest, CommandsComeOneALineFromStandardInput) {
    const dvtest::CommandResult r = Dvhost("--json", "status\n\n# a comment\nrecord\nstop\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<StatusLine> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].command, "record");
    EXPECT_EQ(lines[1].deck, "record");
    EXPECT_EQ(lines[2].deck, "stop");
}

TEST_F(DvhostDeviceTest, WithoutACameraItSaysSoAndFails) {
    dvtest::ScopedRegistry registry(dir_.Path());
    dvtest::StageDevices({dvtest::OtherCamera("usb", "USB Video Device")});
    const dvtest::CommandResult r = Dvhost("status");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no DV camcorder"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(DvhostDeviceTest, AnUnknownCommandIsRefusedBeforeTheDeckIsTouched) {
    const dvtest::CommandResult r = Dvhost("play sideways");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown device command 'sideways'"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
    const dvtest::CommandResult w = Dvhost("wait");
    EXPECT_EQ(w.exitCode, 2);
}

TEST_F(DvhostDeviceTest, TheTextFormShowsFramesAndTimecode) {
    const dvtest::CommandResult r = Dvhost("status features");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("connected to the DV camcorder"), std::string::npos);
    EXPECT_NE(r.out.find("00:00:00:00         0 frames"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("features 0x00181100"), std::string::npos);
}

TEST_F(DvhostDeviceTest, TheTextFormShowsTheWarningWithThePluginsText) {
    const dvtest::CommandResult r = Dvhost("play export-to-tape stop");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("[message box \"Device Control Plug-in\": You should stop DVCAM when export to tape.]"),
              std::string::npos)
        << r.out;
}

}  // namespace

namespace {

dvtest::CommandResult RunDvhost(const dvtest::TempDir& dir, const std::string& arguments) {
    return dvtest::RunCommand("DV_REGISTRY=" + dvtest::ShellQuote(dir.File("registry")) + " " +
                              dvtest::ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " " + arguments);
}

TEST(DvhostWithTheDevicePlugin, InspectShowsItsStartupAndFeatures) {
    dvtest::TempDir dir;
    const dvtest::CommandResult r = RunDvhost(dir, "inspect DvDevice --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"kind\": \"DevC\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"entry\": \"xDevice\""), std::string::npos);
    EXPECT_NE(r.out.find("\"featureFlagsHex\": \"0x00181100\""), std::string::npos);
    EXPECT_NE(r.out.find("\"shutdown\": 0"), std::string::npos);
}

TEST(DvhostWithTheDevicePlugin, TheDemoPlaysTheDeckAndShowsThePositionAdvance) {
    dvtest::TempDir dir;
    const dvtest::CommandResult r =
        RunDvhost(dir, "demo --json --quiet --frames 5 --out " + dvtest::ShellQuote(dir.File("demo.avi")));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_GE(Field(r.out, "playedFrames", ": "), 13) << "half a second at 29.97 frames/s\n" << r.out;
    EXPECT_NE(r.out.find("\"device\": {\n    \"ok\": true"), std::string::npos) << r.out;
}

}  // namespace
