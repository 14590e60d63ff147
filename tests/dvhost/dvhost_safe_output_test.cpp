// What an export does to the file already at its output path: a complete file (finished, or
// cancelled with what was done) replaces it; any other end leaves it byte for byte, and the
// unfinished file is removed, or, after a kill, named for what it is and removed by the next
// export. A second export to the same path is refused while the first runs; closed outputs
// and repeated stop signals do not cut the file short.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "tests/dvhost/dvhost_test_fixture.h"
#include "tests/support/peer_media.h"
#include "tests/support/run_command.h"

namespace {

using exporttest::Probe;
using exporttest::ShellQuote;
using exporttest::SoundBytesOfFrames;

constexpr char kEarlier[] = "an earlier file the user keeps\n";

class DvhostSafeOutput : public DvhostTest {
protected:
    void SetUp() override {
        if (!exporttest::FfprobeAvailable()) DV_NEEDS_PEER_TOOL("ffprobe is not on PATH");
    }

public:
    // For the cases' stagings.
    DvhostRunner& Runner() { return runner_; }
    void Register() { RegisterFeed(); }
    std::string Out() const { return dir_.File("out.avi"); }
    void WriteEarlier(const std::string& path) const { std::ofstream(path, std::ios::binary) << kEarlier; }
    // dvhost as the shell runs it, with this test's registry.
    std::string Dvhost() const {
        return "DV_REGISTRY=" + ShellQuote(runner_.RegistryPath()) + " " +
               ShellQuote(DV_TEST_BIN_DIR "/dvhost");
    }
    std::set<std::string> Names(const std::string& folder) const {
        std::set<std::string> names;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.insert(n);
            }
            closedir(d);
        }
        return names;
    }
    // The names beside the output that an export makes for itself.
    std::set<std::string> Leftovers() const {
        std::set<std::string> left;
        for (const std::string& n : Names(dir_.Path())) {
            if (n.rfind("out.avi.", 0) == 0) left.insert(n);
        }
        return left;
    }
    // Starts a long export and waits for its first progress.
    pid_t StartLongExport(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"export", Out(), "--frames", "20000"};
        args.insert(args.end(), extra.begin(), extra.end());
        const pid_t pid = runner_.Start(args);
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(runner_.WaitForStderr("export [", 60)) << "no progress from dvhost";
        return pid;
    }
};

// Every end of an export that is not a complete file, staged against an earlier file.
struct FailedEnd {
    const char* name;
    // Runs the export to Out() (the earlier file is there); returns what dvhost printed to
    // standard error, and its exit code in `code`.
    std::string (*run)(DvhostSafeOutput* t, int* code);
    bool leavesPartial;  // a kill leaves the unfinished file, named as such
    const char* said;    // what dvhost must say of it
};

void PrintTo(const FailedEnd& c, std::ostream* os) { *os << c.name; }

class DvhostFailedEnd : public DvhostSafeOutput, public ::testing::WithParamInterface<FailedEnd> {};

std::string FailedCompile(DvhostSafeOutput* t, int* code) {
    // DvFeed not registered: the compiler is asked, and fails.
    const DvhostRun run = t->Runner().Run({"export", t->Out(), "--frames", "10"});
    *code = run.exitCode;
    return run.err;
}

std::string FileSizeLimit(DvhostSafeOutput* t, int* code) {
    // A disk that fills, as a file size limit: it binds root too.
    t->Register();
    const dvtest::CommandResult r = dvtest::RunCommand(
        "DV_REGISTRY=" + ShellQuote(t->Runner().RegistryPath()) + " prlimit --fsize=600000:600000 " +
        ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " export " + ShellQuote(t->Out()) + " --frames 60 --quiet");
    *code = r.exitCode;
    return r.err;
}

std::string KillNine(DvhostSafeOutput* t, int* code) {
    t->Register();
    const pid_t pid = t->StartLongExport();
    kill(pid, SIGKILL);
    const DvhostRun run = t->Runner().Wait(pid);
    *code = run.exitCode;
    return run.err;
}

// Sends stop signals one by one, each once dvhost has said it saw the one before (signals sent
// together would merge into one); fewer when dvhost has ended first.
void StopRepeatedly(DvhostSafeOutput* t, pid_t pid, int stops) {
    const char* said[] = {"dvhost: stopping", "still completing"};
    for (int i = 0; i < stops; ++i) {
        kill(pid, SIGINT);
        if (i + 1 < stops && !t->Runner().WaitForStderr(said[i > 0 ? 1 : 0], 20)) return;
    }
}

// A second stop while the first is being handled: after a pause long enough for the first to
// be taken (signals pending together merge), not waiting for what dvhost says of it.
void StopTwice(pid_t pid) {
    kill(pid, SIGINT);
    usleep(10000);
    kill(pid, SIGINT);
}

std::string ThreeStops(DvhostSafeOutput* t, int* code) {
    // A user who insists: the third signal ends dvhost at once.
    t->Register();
    const pid_t pid = t->StartLongExport();
    StopRepeatedly(t, pid, 3);
    const DvhostRun run = t->Runner().Wait(pid);
    *code = run.exitCode;
    return run.err;
}

TEST_P(DvhostFailedEnd, LeavesTheEarlierFileByteForByte) {
    const FailedEnd& c = GetParam();
    WriteEarlier(Out());
    struct stat before;
    ASSERT_EQ(stat(Out().c_str(), &before), 0);
    int code = 0;
    const std::string err = c.run(this, &code);
    EXPECT_NE(code, 0) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    const bool cancelledInTime =
        err.find("export cancelled by interrupt: " + Out() + " holds") != std::string::npos;
    if (std::string(c.name) == "ThreeStops" && cancelledInTime) {
        // The cancel completed the file before the third signal came: a complete file then.
        EXPECT_GT(Probe(Out()).videoFrames, 0) << err;
    } else {
        EXPECT_EQ(ReadWholeFile(Out()), kEarlier) << err;
        struct stat after;
        ASSERT_EQ(stat(Out().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a copy";
    }
    if (c.leavesPartial) {
        EXPECT_EQ(Leftovers(), (std::set<std::string>{"out.avi.dvhost-lock", "out.avi.dvhost-partial"}));
        // The next export to the path clears what the killed one left.
        const DvhostRun next = Run({"export", Out(), "--frames", "3"});
        ASSERT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(Probe(Out()).videoFrames, 3);
    }
    EXPECT_EQ(Leftovers(), std::set<std::string>{}) << "no unfinished file and no lock stay behind";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DvhostFailedEnd,
    ::testing::Values(FailedEnd{"FailedCompile", FailedCompile, false, "is left as it was"},
                      FailedEnd{"FileSizeLimit", FileSizeLimit, false, "File too large"},
                      FailedEnd{"KillNine", KillNine, true, ""},
                      FailedEnd{"ThreeStops", ThreeStops, false, "dvhost: stopping"}),
    [](const ::testing::TestParamInfo<FailedEnd>& info) { return std::string(info.param.name); });

TEST_F(DvhostSafeOutput, AFailureSaysTheEarlierFileIsLeftAsItWas) {
    WriteEarlier(Out());
    const DvhostRun run = Run({"export", Out(), "--frames", "10"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(Out() + " is left as it was"), std::string::npos) << run.err;
    // The command to run names the real folder.
    EXPECT_NE(run.err.find("/DvFeed.ax"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("<plugins>"), std::string::npos) << run.err;
}

// A complete file replaces the earlier one and takes its permissions.
TEST_F(DvhostSafeOutput, ACompleteFileReplacesTheEarlierOneWithItsPermissions) {
    RegisterFeed();
    WriteEarlier(Out());
    ASSERT_EQ(chmod(Out().c_str(), 0640), 0);
    const DvhostRun run = Run({"export", Out(), "--frames", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Probe(Out()).videoFrames, 4);
    struct stat after;
    ASSERT_EQ(stat(Out().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(Leftovers(), std::set<std::string>{});
}

// A cancel that completes the file replaces the earlier one with what was done.
TEST_F(DvhostSafeOutput, ACancelWithACompleteFileReplacesTheEarlierOne) {
    RegisterFeed();
    WriteEarlier(Out());
    const pid_t pid = StartLongExport();
    kill(pid, SIGTERM);
    const DvhostRun run = runner_.Wait(pid);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    const exporttest::ProbedFile p = Probe(Out());
    EXPECT_GT(p.videoFrames, 0) << run.err;
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, p.videoFrames));
    EXPECT_EQ(Leftovers(), std::set<std::string>{});
}

// A link as the output stays a link; the file it names is replaced.
TEST_F(DvhostSafeOutput, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    RegisterFeed();
    const std::string folder = dir_.File("elsewhere");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + "/movie.avi";
    WriteEarlier(target);
    ASSERT_EQ(symlink(target.c_str(), Out().c_str()), 0);
    const DvhostRun run = Run({"export", Out(), "--frames", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat link;
    ASSERT_EQ(lstat(Out().c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced";
    EXPECT_EQ(Probe(target).videoFrames, 2);
    EXPECT_EQ(Names(folder), std::set<std::string>{"movie.avi"}) << "nothing left beside the target";
}

// While one export writes a path, a second to it is refused and the first's file is whole.
TEST_F(DvhostSafeOutput, ASecondExportToTheSamePathIsRefusedWhileTheFirstRuns) {
    RegisterFeed();
    WriteEarlier(Out());
    const pid_t first = StartLongExport({"--json"});
    const dvtest::CommandResult second =
        dvtest::RunCommand(Dvhost() + " export " + ShellQuote(Out()) + " --frames 3");
    kill(first, SIGINT);
    const DvhostRun run = runner_.Wait(first);
    EXPECT_EQ(second.exitCode, 1) << second.err;
    EXPECT_NE(second.err.find("another export is writing " + Out()), std::string::npos) << second.err;
    EXPECT_EQ(second.out.find("wrote "), std::string::npos) << "no other export's result: " << second.out;
    EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.err;
    JsonNode r;
    ASSERT_TRUE(ParseJson(run.out, &r)) << run.out;
    EXPECT_TRUE(r.Bool("file/ok")) << run.out;
    EXPECT_EQ(Probe(Out()).videoFrames, r.Num("framesWritten")) << "the first's file, whole";
}

// Signals after the first, while the file is completed, are absorbed and said so once.
TEST_F(DvhostSafeOutput, ASecondStopWhileTheFileIsCompletedIsAbsorbed) {
    RegisterFeed();
    const pid_t pid = StartLongExport({"--json"});
    StopTwice(pid);
    const DvhostRun run = runner_.Wait(pid);
    EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.err;
    EXPECT_NE(run.err.find("export cancelled by interrupt: " + Out() + " holds"), std::string::npos)
        << run.err;
    JsonNode r;
    ASSERT_TRUE(ParseJson(run.out, &r)) << run.out;
    EXPECT_TRUE(r.Bool("file/ok")) << run.out;
    const exporttest::ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoFrames, r.Num("framesWritten"));
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, p.videoFrames));
    const size_t said = run.err.find("still completing");
    if (said != std::string::npos) {
        EXPECT_EQ(run.err.find("still completing", said + 1), std::string::npos) << "said once: " << run.err;
    }
}

// A reader that goes away (`| head`) ends only the output: the export completes.
struct ClosedOutput {
    const char* name;
    const char* options;
    const char* redirect;  // how dvhost's output reaches the reader that leaves
    const char* reader;    // leaves after a line, or at once
};

void PrintTo(const ClosedOutput& c, std::ostream* os) { *os << c.name; }

class DvhostClosedOutput : public DvhostSafeOutput, public ::testing::WithParamInterface<ClosedOutput> {};

TEST_P(DvhostClosedOutput, DoesNotCutTheExportShort) {
    RegisterFeed();
    WriteEarlier(Out());
    const ClosedOutput& c = GetParam();
    const dvtest::CommandResult r = dvtest::RunCommand(
        "bash -c " + ShellQuote(Dvhost() + " export " + ShellQuote(Out()) + " --frames 300 " + c.options +
                                " " + c.redirect + " | " + c.reader + "; exit ${PIPESTATUS[0]}"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const exporttest::ProbedFile p = Probe(Out());
    EXPECT_EQ(p.videoFrames, 300);
    EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, 300));
    EXPECT_EQ(Leftovers(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Readers, DvhostClosedOutput,
    ::testing::Values(ClosedOutput{"ProgressOnStandardError", "", "2>&1 >/dev/null",
                                   "head -c 100 >/dev/null"},
                      ClosedOutput{"ResultOnStandardOutput", "", "2>/dev/null", "true"},
                      ClosedOutput{"JsonOnStandardOutput", "--json", "2>/dev/null", "true"},
                      ClosedOutput{"Both", "", "2>&1", "head -c 100 >/dev/null"}),
    [](const ::testing::TestParamInfo<ClosedOutput>& info) { return std::string(info.param.name); });

// What an export would write beside the output, already there as something of other use:
// refused, and left as it is.
struct InTheWay {
    const char* name;
    const char* suffix;
    bool folder;  // else a file with bytes in it
};

void PrintTo(const InTheWay& c, std::ostream* os) { *os << c.name; }

class DvhostInTheWay : public DvhostSafeOutput, public ::testing::WithParamInterface<InTheWay> {};

TEST_P(DvhostInTheWay, IsRefusedAndKept) {
    RegisterFeed();
    const InTheWay& c = GetParam();
    WriteEarlier(Out());
    const std::string beside = Out() + c.suffix;
    if (c.folder) {
        ASSERT_EQ(mkdir(beside.c_str(), 0755), 0);
    } else {
        std::ofstream(beside) << "notes";
    }
    const DvhostRun run = Run({"export", Out(), "--frames", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(beside), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("move it away"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(Out()), kEarlier);
    struct stat info;
    ASSERT_EQ(stat(beside.c_str(), &info), 0) << "kept";
    if (!c.folder) {
        EXPECT_EQ(ReadWholeFile(beside), "notes");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, DvhostInTheWay,
    ::testing::Values(InTheWay{"AFileWhereTheLockGoes", ".dvhost-lock", false},
                      InTheWay{"AFolderWhereThePartialFileGoes", ".dvhost-partial", true}),
    [](const ::testing::TestParamInfo<InTheWay>& info) { return std::string(info.param.name); });

}  // namespace
