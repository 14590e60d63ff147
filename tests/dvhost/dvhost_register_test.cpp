// dvhost register / unregister, what regsvr32 does.
#include "tests/dvhost/dvhost_test_fixture.h"

#include "tests/support/run_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using DvhostRegister = DvhostTest;

// A fresh folder in /dev/shm, removed at the end; empty where there is none.
class MemoryFolder {
public:
    MemoryFolder() {
        std::string pattern = "/dev/shm/dvsuite-test-XXXXXX";
        if (access("/dev/shm", W_OK) == 0 && mkdtemp(&pattern[0])) path_ = pattern;
    }
    ~MemoryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

TEST_F(DvhostRegister, RegistersAndUnregistersDvFeed) {
    DvhostRun run;
    JsonNode r = RunJson({"register", DV_TEST_PLUGIN_DIR "/DvFeed.ax", "--json"}, &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(r.Bool("ok"));
    EXPECT_EQ(r.Str("function"), "DllRegisterServer");
    EXPECT_EQ(r.Str("hresult"), "0x00000000 (S_OK)");
    EXPECT_NE(ReadWholeFile(runner_.RegistryPath()).find("DvFeed.ax"), std::string::npos)
        << "the registry names the server's file";

    r = RunJson({"unregister", DV_TEST_PLUGIN_DIR "/DvFeed.ax", "--json"}, &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(r.Str("function"), "DllUnregisterServer");
    EXPECT_EQ(ReadWholeFile(runner_.RegistryPath()).find("DvFeed.ax"), std::string::npos);
}

struct RefusedRegistration {
    const char* name;
    std::string file;
    const char* reason;  // part of the message on standard error
};

class DvhostRegisterRefuses : public DvhostTest,
                              public ::testing::WithParamInterface<RefusedRegistration> {};

TEST_P(DvhostRegisterRefuses, WithANonZeroExit) {
    const DvhostRun run = Run({"register", GetParam().file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DvhostRegisterRefuses,
    ::testing::Values(
        RefusedRegistration{"NoServerExports", DV_TEST_PLUGIN_DIR "/DvCompile.prm", "DllRegisterServer"},
        RefusedRegistration{"MissingFile", DV_TEST_PLUGIN_DIR "/NoSuchServer.ax", "NoSuchServer.ax"}),
    [](const ::testing::TestParamInfo<RefusedRegistration>& info) { return std::string(info.param.name); });

// Several regsvr32-like processes at once on one registry: each call is one update, so every
// register and unregister succeeds whatever the others do, and the file stays one the platform
// reads. Without the update lock an unregistration deletes keys under a registration that is
// still filling them (ERROR_KEY_DELETED, VFW_E_BAD_KEY, E_ACCESSDENIED).
TEST_F(DvhostRegister, ConcurrentRegistrationsAllSucceedAndLeaveTheRegistryValid) {
    constexpr int kProcesses = 8;
    constexpr int kCalls = 200;
    const std::string dvhost = dvtest::ShellQuote(DV_TEST_BIN_DIR "/dvhost");
    const std::string feed = dvtest::ShellQuote(DV_TEST_PLUGIN_DIR "/DvFeed.ax");
    const std::string failures = dir_.File("failures");
    // Every change fsyncs the file and its folder, and on a disk that other jobs share that is
    // most of the time 1600 calls take; what is tested here is the locking, so the registry
    // lives in memory where the system has a memory file system.
    MemoryFolder memory;
    const std::string registry = memory.Path().empty() ? runner_.RegistryPath() : memory.Path() + "/registry";
    // Each process alternates, starting with the other call from its neighbour's.
    const std::string script =
        "export DV_REGISTRY=" + dvtest::ShellQuote(registry) + "; for p in $(seq 1 " +
        std::to_string(kProcesses) + "); do ( for i in $(seq 1 " + std::to_string(kCalls) +
        "); do if [ $(( (i + p) % 2 )) = 0 ]; then c=register; else c=unregister; fi; " + dvhost +
        " $c " + feed + " >/dev/null 2>>" + dvtest::ShellQuote(failures) + ".$p || echo \"$p $i $c\" >> " +
        dvtest::ShellQuote(failures) + "; done ) & done; wait; cat " + dvtest::ShellQuote(failures) +
        " " + dvtest::ShellQuote(failures) + ".* 2>/dev/null; true";
    const dvtest::CommandResult r = dvtest::RunCommand(script);
    EXPECT_EQ(r.out, "") << "calls that failed (process, call, command) and what they said";

    // The file is whole: it parses, and one more registration over it works.
    if (registry != runner_.RegistryPath()) {
        std::error_code ec;
        std::filesystem::copy_file(registry, runner_.RegistryPath(), ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    DvhostRun run;
    JsonNode j = RunJson({"register", DV_TEST_PLUGIN_DIR "/DvFeed.ax", "--json"}, &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(j.Bool("ok"));
    EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
    j = RunJson({"unregister", DV_TEST_PLUGIN_DIR "/DvFeed.ax", "--json"}, &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadWholeFile(runner_.RegistryPath()).find("DvFeed.ax"), std::string::npos);
}

// A registry name that is a FIFO would block the reader's open forever: it is refused at once,
// in words, with the path, and the call's failure is named too.
TEST_F(DvhostRegister, ARegistryThatIsAFifoIsRefusedInWords) {
    ASSERT_EQ(mkfifo(runner_.RegistryPath().c_str(), 0644), 0);
    const DvhostRun run = Run({"register", DV_TEST_PLUGIN_DIR "/DvFeed.ax"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("registry file " + runner_.RegistryPath() + " is refused: it is a FIFO (named pipe)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("ERROR_REGISTRY_CORRUPT: the registry file cannot be used"), std::string::npos) << run.err;
    struct stat info;
    ASSERT_EQ(lstat(runner_.RegistryPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it was";
}

}  // namespace
