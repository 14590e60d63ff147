// Where dvhost export writes: a regular file or a new name, and nothing else. An output that
// is not a regular file is refused before anything is opened, and nothing is truncated through
// the host's own open of the output.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/dvhost/dvhost_test_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/peer_media.h"

namespace {

using exporttest::Probe;

class DvhostOutput : public DvhostTest {
protected:
    void SetUp() override {
        if (!exporttest::FfprobeAvailable()) DV_NEEDS_PEER_TOOL("ffprobe is not on PATH");
        RegisterFeed();
    }
};

struct Target {
    const char* name;
    // Makes the output at `path` in `dir`; false when this machine cannot (no root for a
    // device node).
    bool (*make)(const std::string& dir, const std::string& path);
    const char* kind;  // what the message calls it
    mode_t type;       // what the path must still be afterwards
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

bool MakeFifo(const std::string&, const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }
bool MakeDevice(const std::string&, const std::string& path) {
    // The same device as /dev/null, made in the scratch folder.
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}
bool MakeFolder(const std::string&, const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }
bool MakeLinkToFolder(const std::string& dir, const std::string& path) {
    const std::string target = dir + "/precious";
    return mkdir(target.c_str(), 0755) == 0 && symlink(target.c_str(), path.c_str()) == 0;
}
bool MakeLinkToNothing(const std::string& dir, const std::string& path) {
    return symlink((dir + "/nothing-here").c_str(), path.c_str()) == 0;
}

class DvhostOutputKinds : public DvhostOutput, public ::testing::WithParamInterface<Target> {};

TEST_P(DvhostOutputKinds, AreRefusedAndLeftAsTheyWere) {
    const Target& t = GetParam();
    const std::string out = dir_.File("out.avi");
    if (!t.make(dir_.Path(), out)) GTEST_SKIP() << "cannot make " << t.kind << " here";
    struct stat before;
    ASSERT_EQ(lstat(out.c_str(), &before), 0);

    const DvhostRun run = Run({"export", out, "--frames", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(out + " is " + t.kind), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("regular file"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("exporting"), std::string::npos) << "refused before the export: " << run.err;

    struct stat after;
    ASSERT_EQ(lstat(out.c_str(), &after), 0) << "the output is gone";
    EXPECT_EQ(after.st_mode & S_IFMT, t.type);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the output was replaced";
    if (t.type == S_IFLNK) {
        struct stat named;
        const bool toFolder = stat(dir_.File("precious").c_str(), &named) == 0;
        if (toFolder) {
            EXPECT_TRUE(S_ISDIR(named.st_mode));
        }
        EXPECT_FALSE(std::ifstream(dir_.File("nothing-here")).good()) << "nothing made where the link points";
    }
}

INSTANTIATE_TEST_SUITE_P(
    NotRegularFiles, DvhostOutputKinds,
    ::testing::Values(
        Target{"Fifo", MakeFifo, "a FIFO", S_IFIFO},
        Target{"CharacterDevice", MakeDevice, "a character device", S_IFCHR},
        Target{"Folder", MakeFolder, "a folder", S_IFDIR},
        Target{"SymbolicLinkToAFolder", MakeLinkToFolder, "a symbolic link to a folder", S_IFLNK},
        Target{"SymbolicLinkToNothing", MakeLinkToNothing, "a symbolic link to nothing", S_IFLNK}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

TEST_F(DvhostOutput, AnExistingFileIsReplaced) {
    const std::string out = dir_.File("out.avi");
    std::ofstream(out) << "an old file";
    const DvhostRun run = Run({"export", out, "--frames", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Probe(out).videoFrames, 3);
}

// The plug-in replaces the output's name; another name of the same file keeps its bytes,
// which a truncating open of the output would have emptied.
TEST_F(DvhostOutput, AnotherNameOfTheOldFileKeepsItsContent) {
    const std::string other = dir_.File("kept.bin");
    const std::string out = dir_.File("out.avi");
    std::ofstream(other) << "bytes another name still needs";
    ASSERT_EQ(link(other.c_str(), out.c_str()), 0);
    const DvhostRun run = Run({"export", out, "--frames", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadWholeFile(other), "bytes another name still needs");
    EXPECT_EQ(Probe(out).videoFrames, 2);
}

TEST_F(DvhostOutput, AMissingFolderIsNamedInWords) {
    const std::string out = dir_.File("missing-folder/out.avi");
    const DvhostRun run = Run({"export", out, "--frames", "2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot create " + out + ": no such folder"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("error 3"), std::string::npos) << run.err;
}

// Root writes into any folder through its capabilities, so as root dvhost runs without them
// (setpriv's empty bounding set) and meets the folder's permissions as its owner.
TEST_F(DvhostOutput, AFolderWithoutWritePermissionIsNamedInWords) {
    const std::string folder = dir_.File("read-only");
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    const std::string out = folder + "/out.avi";
    std::string err;
    int exitCode = -1;
    if (geteuid() != 0) {
        const DvhostRun run = Run({"export", out, "--frames", "2"});
        exitCode = run.exitCode;
        err = run.err;
    } else {
        if (dvtest::RunCommand("setpriv --bounding-set=-all true").exitCode != 0)
            GTEST_SKIP() << "root writes into any folder, and setpriv cannot drop its capabilities here";
        const dvtest::CommandResult r = dvtest::RunCommand(
            "DV_REGISTRY=" + dvtest::ShellQuote(runner_.RegistryPath()) + " setpriv --bounding-set=-all " +
            dvtest::ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " export " + dvtest::ShellQuote(out) + " --frames 2");
        exitCode = r.exitCode;
        err = r.err;
    }
    EXPECT_EQ(exitCode, 1) << err;
    EXPECT_NE(err.find("cannot create " + out + ": permission denied"), std::string::npos) << err;
}

// A disk that fills during the export: the message names the system's cause and the path, as
// the platform's file writer told the debugger, and the earlier file at the output path keeps
// every byte. The small disk is a tmpfs in a mount namespace of dvhost's own (skipped where
// there is none; a file size limit stages the same end everywhere: DvhostFailedEnd).
TEST_F(DvhostOutput, AFullDiskIsNamedAsTheSystemNamesItAndTheEarlierFileStays) {
    const std::string disk = dir_.File("small-disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    const std::string probe = dvtest::RunCommand("unshare -rm sh -c " +
        dvtest::ShellQuote("mount -t tmpfs -o size=2m tmpfs " + dvtest::ShellQuote(disk))).err;
    if (!probe.empty()) GTEST_SKIP() << "no mount namespace here: " << probe;
    const std::string out = disk + "/out.avi";
    // The small disk lives as long as the shell: what is on it is read there after dvhost has
    // answered.
    const dvtest::CommandResult r = dvtest::RunCommand(
        "unshare -rm sh -c " +
        dvtest::ShellQuote(
            "mount -t tmpfs -o size=2m tmpfs " + dvtest::ShellQuote(disk) + " && echo earlier > " +
            dvtest::ShellQuote(out) + " && DV_REGISTRY=" + dvtest::ShellQuote(runner_.RegistryPath()) + " " +
            dvtest::ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " export " + dvtest::ShellQuote(out) +
            " --frames 60 --quiet; status=$?; cat " + dvtest::ShellQuote(out) + "; ls -A " +
            dvtest::ShellQuote(disk) + "; exit $status"));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "earlier\nout.avi\n") << "the earlier file, and nothing beside it";
    EXPECT_NE(r.err.find("export failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File writer: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(out), std::string::npos) << "the path: " << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << "the system's cause: " << r.err;
    EXPECT_NE(r.err.find(out + " is left as it was"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("DV_DEBUG"), std::string::npos) << "no pointer elsewhere: " << r.err;
}

// A read-only file system is named as such, not as a permission.
TEST_F(DvhostOutput, AReadOnlyFileSystemIsNamedAsSuch) {
    const std::string disk = dir_.File("read-only-disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    const std::string probe =
        dvtest::RunCommand("unshare -rm sh -c " + dvtest::ShellQuote("mount -t tmpfs -o ro,size=1m tmpfs " +
                                                                     dvtest::ShellQuote(disk)))
            .err;
    if (!probe.empty()) GTEST_SKIP() << "no mount namespace here: " << probe;
    const std::string out = disk + "/out.avi";
    const dvtest::CommandResult r = dvtest::RunCommand(
        "unshare -rm sh -c " +
        dvtest::ShellQuote("mount -t tmpfs -o ro,size=1m tmpfs " + dvtest::ShellQuote(disk) +
                           " && DV_REGISTRY=" + dvtest::ShellQuote(runner_.RegistryPath()) + " " +
                           dvtest::ShellQuote(DV_TEST_BIN_DIR "/dvhost") + " export " +
                           dvtest::ShellQuote(out) + " --frames 2"));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("cannot create " + out + ": read-only file system"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("permission denied"), std::string::npos) << r.err;
}

}  // namespace
