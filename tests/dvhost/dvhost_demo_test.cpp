// dvhost demo, the main job: register, export, read back, report.
#include <fstream>

#include "tests/dvhost/dvhost_test_fixture.h"
#include "tests/support/peer_media.h"
#include "tests/support/run_command.h"

namespace {

using DvhostDemo = DvhostTest;

TEST_F(DvhostDemo, RegistersExportsAndChecksTheFile) {
    if (!exporttest::FfprobeAvailable()) DV_NEEDS_PEER_TOOL("ffprobe is not on PATH");
    DvhostRun run;
    const JsonNode r = RunJson({"demo", "--out", dir_.File("demo.avi"), "--frames", "20", "--json"}, &run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(r.Bool("ok")) << run.out;
    EXPECT_TRUE(r.Bool("register/ok"));
    EXPECT_TRUE(r.Bool("export/ok"));
    EXPECT_EQ(r.Num("export/frames"), 20);
    EXPECT_TRUE(r.Bool("check/ok"));
    EXPECT_EQ(r.Size("check/problems"), 0u);
    EXPECT_EQ(r.Num("check/reader/streams/0/chunks"), 20);
    EXPECT_TRUE(r.Bool("check/ffprobe/ok"));
    EXPECT_EQ(exporttest::Probe(dir_.File("demo.avi")).videoFrames, 20);
}

TEST_F(DvhostDemo, TextReportEndsWithItsResult) {
    if (!exporttest::FfprobeAvailable()) DV_NEEDS_PEER_TOOL("ffprobe is not on PATH");
    const DvhostRun run = Run({"demo", "--out", dir_.File("demo.avi"), "--frames", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("result    OK"), std::string::npos) << run.out;
}

// The plug-in folder is the test's own folder, where this test has put nothing, so the run must
// stop with exit 1 and name DvFeed.
TEST_F(DvhostDemo, WithoutDvFeedInThePluginFolderItFails) {
    const DvhostRun run = Run({"demo", "--plugins", dir_.Path(), "--out", dir_.File("demo.avi")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("DvFeed"), std::string::npos) << run.err;
}

// The demo's export keeps the earlier file at its --out until a complete one replaces it.
TEST_F(DvhostDemo, AFailedExportLeavesTheEarlierFile) {
    const std::string out = dir_.File("demo.avi");
    { std::ofstream(out) << "earlier"; }
    const dvtest::CommandResult r = dvtest::RunCommand(
        "DV_REGISTRY=" + exporttest::ShellQuote(runner_.RegistryPath()) + " prlimit --fsize=600000:600000 " +
        exporttest::ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " demo --out " + exporttest::ShellQuote(out) +
        " --frames 60 --quiet");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("result    FAILED"), std::string::npos) << r.out;
    EXPECT_EQ(ReadWholeFile(out), "earlier");
    EXPECT_FALSE(std::ifstream(out + ".dvhost-partial").good());
}

}  // namespace
