// Share modes, deletion and moves among the process's file handles, as Windows enforces them:
// what one handle does not share, no other open, delete or move may take.
#include "tests/platform/platform_test_support.h"
#include "tests/support/handshake.h"

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

// A handle opened with this mask leaves deletion unshared, so DeleteFileA and MoveFileA on its
// file are refused until it closes.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Each test gets a fresh folder holding one file, m_path, with the text "old contents". TearDown
// runs before the members are destroyed, so leftover handles are closed while m_dir still exists.
class FileSharingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works with
        // names built on an empty folder path.
        ASSERT_FALSE(m_dir.Path().empty());
        m_path = m_dir.File("held.bin");
        dvtest::WriteBytes(m_path, "old contents");
    }
    void TearDown() override {
        // Close takes a handle off the list before closing it, so none is closed a second time
        // here.
        for (HANDLE handle : m_handles) CloseHandle(handle);
    }
    // The handle is closed at the end of the test unless the test closes it first.
    HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
        HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A refused open is not recorded, so TearDown never closes INVALID_HANDLE_VALUE. Nothing
        // runs after the failed CreateFileA either, so a test can still read the last error it
        // left.
        if (handle != INVALID_HANDLE_VALUE) m_handles.push_back(handle);
        return handle;
    }
    void Close(HANDLE handle) {
        // The entry goes before the handle is closed. A handle that is not on the list is still
        // closed, and a failed close counts as a test failure.
        for (auto it = m_handles.begin(); it != m_handles.end(); ++it) {
            if (*it == handle) {
                m_handles.erase(it);
                break;
            }
        }
        EXPECT_TRUE(CloseHandle(handle));
    }

    dvtest::TempDir m_dir;
    std::string m_path;
    std::vector<HANDLE> m_handles;
};

// One row is two opens of the same file, the second made while the first is held. An access of 0
// asks for neither reading nor writing.
struct OpenPair {
    const char* name;
    DWORD firstAccess, firstShare;
    DWORD secondAccess, secondShare, secondDisposition;
    bool secondOpens;
};

// The check runs both ways: the second access must be within the first share mode, and the first
// access within the second share mode. In the third row the first handle writes and shares
// everything the reader wants, yet the reader shares only reading, which does not cover the
// writing already going on, so it is refused.
TEST_F(FileSharingTest, ASecondOpenNeedsWhatTheFirstSharesAndMustShareWhatTheFirstHolds) {
    // The two rows with an access of 0 show that such an open takes no part in the check,
    // whichever side it is on and even with a share mode of 0. The last row asks for truncation,
    // so the refusal has to come before the file is emptied.
    const OpenPair cases[] = {
        {"readers sharing reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, true},
        {"writer where only reading is shared", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kShareReadWrite,
         OPEN_EXISTING, false},
        {"reader that does not share the first's writing", GENERIC_WRITE, kShareReadWrite, GENERIC_READ,
         FILE_SHARE_READ, OPEN_EXISTING, false},
        {"writer where writing is shared", GENERIC_READ, kShareReadWrite, GENERIC_WRITE, kShareReadWrite,
         OPEN_EXISTING, true},
        {"reader of an exclusive file", GENERIC_READ, 0, GENERIC_READ, kShareAll, OPEN_EXISTING, false},
        {"reader beside an attributes-only open", 0, 0, GENERIC_READ, 0, OPEN_EXISTING, true},
        {"attributes-only open of an exclusive file", GENERIC_READ | GENERIC_WRITE, 0, 0, 0, OPEN_EXISTING, true},
        {"truncation where writing is not shared", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kShareAll,
         CREATE_ALWAYS, false},
    };
    // Both handles are closed by the end of a turn and the truncating row is refused, so each row
    // starts with the file unopened and its contents intact.
    for (const OpenPair& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE first = Open(m_path, c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open(m_path, c.secondAccess, c.secondShare, c.secondDisposition);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second == INVALID_HANDLE_VALUE) {
            // The last error is read before anything else can change it. The read below happens
            // while the first handle is open, in one row with no sharing at all, so it relies on
            // ReadBytes not being held to share modes.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(dvtest::ReadBytes(m_path), "old contents") << "a refused open changes nothing";
        } else {
            Close(second);
        }
        Close(first);
    }
}

// The sharing record has to be tied to the file's identity. If it were kept by path text, a hard
// link or a "/./" in the path would slip past the first handle's limits.
TEST_F(FileSharingTest, SharingFollowsTheFileNotTheName) {
    const std::string link = m_dir.File("second-name.bin");
    // A hard link is a second directory entry for the same inode, so neither name is more original
    // than the other.
    ASSERT_EQ(::link(m_path.c_str(), link.c_str()), 0);
    ASSERT_NE(Open(m_path, GENERIC_WRITE, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(link, GENERIC_WRITE, kShareAll), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // This open passes both checks: the holder shares reading, and kShareReadWrite covers the
    // holder's writing. It shows that a different spelling of the path is not refused merely for
    // being different.
    EXPECT_NE(Open(m_dir.Path() + "/./held.bin", GENERIC_READ, kShareReadWrite), INVALID_HANDLE_VALUE);
}

// The same request is made twice, and only the Close between them differs. The refusal must
// therefore come from the open handle and leave nothing behind on the file.
TEST_F(FileSharingTest, AClosedHandleNoLongerConstrains) {
    HANDLE first = Open(m_path, GENERIC_READ, 0);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(m_path, GENERIC_READ, kShareAll), INVALID_HANDLE_VALUE);
    Close(first);
    EXPECT_NE(Open(m_path, GENERIC_READ, kShareAll), INVALID_HANDLE_VALUE);
}

// The host holds the old output file open when it asks for an export; whether deleting it
// before closing that handle works depends on the sharing the host granted.
struct DeleteWhileHeld {
    const char* name;
    DWORD holderShare;
    BOOL deletes;
    // Compared with the value left after a reset to ERROR_SUCCESS, so an accepted delete must
    // leave the last error untouched.
    DWORD lastError;
    // True even where the delete is accepted: deletion is only marked while a handle is open, and
    // the name goes when the last one closes.
    bool nameRemainsWhileHeld;
    bool nameRemainsAfterClose;
};

// In the second row DeleteFileA answers TRUE, the name still exists, and Close(holder) then takes
// it away. In the first row the delete is refused and closing the handle changes nothing.
TEST_F(FileSharingTest, DeletingAHeldFileDependsOnTheHoldersDeleteSharing) {
    const DeleteWhileHeld cases[] = {
        {"held without delete sharing", kShareReadWrite, FALSE, ERROR_SHARING_VIOLATION, true, true},
        {"held with delete sharing", kShareAll, TRUE, ERROR_SUCCESS, true, false},
    };
    for (const DeleteWhileHeld& c : cases) {
        SCOPED_TRACE(c.name);
        // The delete-sharing row ends without a file, so writing it anew on each turn lets the
        // rows stand in any order.
        dvtest::WriteBytes(m_path, "old contents");
        HANDLE holder = Open(m_path, GENERIC_WRITE, c.holderShare);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        // Without this the second row could read the ERROR_SHARING_VIOLATION left by the first.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(DeleteFileA(m_path.c_str()), c.deletes);
        EXPECT_EQ(GetLastError(), c.lastError);
        EXPECT_EQ(dvtest::Exists(m_path), c.nameRemainsWhileHeld);
        Close(holder);
        EXPECT_EQ(dvtest::Exists(m_path), c.nameRemainsAfterClose);
    }
}

// Both holders share everything, so what refuses the later calls is the pending deletion and not a
// share mode. That is why the expected error is ERROR_ACCESS_DENIED instead of
// ERROR_SHARING_VIOLATION.
TEST_F(FileSharingTest, AFileWaitingForDeletionRefusesOpensUntilItsLastHandleCloses) {
    HANDLE holder = Open(m_path, GENERIC_READ, kShareAll);
    HANDLE other = Open(m_path, GENERIC_READ, kShareAll);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(DeleteFileA(m_path.c_str()));
    // OPEN_ALWAYS and CREATE_ALWAYS may normally create a file, but while the old one waits for
    // deletion its name is still taken, so they must not put a new one there.
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS}) {
        EXPECT_EQ(Open(m_path, GENERIC_WRITE, kShareAll, disposition), INVALID_HANDLE_VALUE) << disposition;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << disposition;
    }
    // A second delete is refused too, and the first one stays in force.
    EXPECT_FALSE(DeleteFileA(m_path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Two bytes are read into three zeroed ones, so the text stays terminated for the string
    // comparison.
    char text[3] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(holder, text, 2, &read, nullptr)) << "the open handles still read the file";
    EXPECT_STREQ(text, "ol");
    Close(holder);
    EXPECT_TRUE(dvtest::Exists(m_path)) << "one handle is still open";
    Close(other);
    EXPECT_FALSE(dvtest::Exists(m_path));
    // CREATE_NEW fails if the name exists, so its success proves that the name can be used again,
    // not just that a lookup misses it.
    HANDLE fresh = Open(m_path, GENERIC_WRITE, 0, CREATE_NEW);
    EXPECT_NE(fresh, INVALID_HANDLE_VALUE) << "the name is free again";
}

// Whether any descriptor of this process still leads to the file `path` named before it was
// deleted ("PATH (deleted)").
bool DescriptorLeadsTo(const std::string& path) {
    // Linux shows the target of a descriptor whose file was unlinked as its path followed by "
    // (deleted)". The comparison is exact, so `path` must be spelled as the kernel reports it.
    const std::string deleted = path + " (deleted)";
    // Only descriptors 0 to 1023 are searched; one with a higher number would go unnoticed.
    for (int fd = 0; fd < 1024; ++fd) {
        char link[PATH_MAX];
        const std::string entry = "/proc/self/fd/" + std::to_string(fd);
        // readlink writes no terminating zero, so one byte is kept back for it.
        const ssize_t n = ::readlink(entry.c_str(), link, sizeof link - 1);
        // Numbers with no open descriptor fail here and are skipped.
        if (n <= 0) continue;
        link[n] = '\0';
        if (deleted == link) return true;
    }
    return false;
}

// Two things are timed apart: the name must be gone when Close returns, while the descriptor may
// be let go a little later. The file is 64 << 20 = 67,108,864 bytes long.
TEST_F(FileSharingTest, ALargeFileWaitingForDeletionIsGoneAtItsLastCloseAndReleasedSoonAfter) {
    // Large enough that freeing it takes the kernel a while (sparse: no data is written).
    ASSERT_EQ(::truncate(m_path.c_str(), off_t(64) << 20), 0);
    HANDLE holder = Open(m_path, GENERIC_READ | GENERIC_WRITE, kShareAll);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(DeleteFileA(m_path.c_str()));
    EXPECT_TRUE(dvtest::Exists(m_path));
    Close(holder);
    EXPECT_FALSE(dvtest::Exists(m_path)) << "the last close takes the name at once";
    // This handle stays open during the search below. Its file is not deleted, so its link lacks
    // the " (deleted)" ending and is not mistaken for the old one.
    HANDLE fresh = Open(m_path, GENERIC_WRITE, 0, CREATE_NEW);
    EXPECT_NE(fresh, INVALID_HANDLE_VALUE) << "the name is free again";
    // Polled instead of checked once, because the descriptor may still be open for a moment after
    // Close has returned.
    EXPECT_TRUE(dvtest::Eventually([&] { return !DescriptorLeadsTo(m_path); }))
        << "the deleted file's descriptor was never closed";
}

// A last close that simply removed the remembered path would destroy a stranger's file. The name
// may only be removed if it still leads to the file that was marked for deletion.
TEST_F(FileSharingTest, AFileThatTookTheNameOfADeletedOneSurvivesTheOldFilesLastClose) {
    HANDLE holder = Open(m_path, GENERIC_READ, kShareAll);
    ASSERT_TRUE(DeleteFileA(m_path.c_str()));
    const std::string moved = m_dir.File("moved-away.bin");
    ASSERT_EQ(::rename(m_path.c_str(), moved.c_str()), 0);  // behind the platform's back
    // Creates a different file under the old name while the deleted one is still held.
    dvtest::WriteBytes(m_path, "new file");
    Close(holder);
    EXPECT_EQ(dvtest::ReadBytes(m_path), "new file");
}

// ---- Deleting what is not a regular file ------------------------------------------------------

struct NotAFile {
    const char* name;
    // Creates the object at the given path and answers whether that worked; false ends the test
    // before anything is deleted.
    std::function<bool(const std::string& path)> make;
};

// A plain unlink on Linux would remove the pipe, the socket and the read-only file, since it needs
// write permission on the folder, not on the file. The refusal must therefore come from looking at
// the type and mode first.
TEST_F(FileSharingTest, DeleteFileRefusesFoldersPipesSocketsAndReadOnlyFilesAndRemovesNothing) {
    const NotAFile cases[] = {
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }},
        {"named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
        {"socket",
         [](const std::string& p) {
             int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             if (s < 0 || p.size() >= sizeof address.sun_path) return false;
             // Copies the terminating zero as well; the length check before it guarantees the
             // room.
             std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
             // bind creates the socket's entry in the folder, and the entry stays after the
             // descriptor is closed, so DeleteFileA meets a socket that nobody holds.
             bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(s);
             return bound;
         }},
        {"read-only file",
         [](const std::string& p) {
             dvtest::WriteBytes(p, "keep");
             return ::chmod(p.c_str(), 0444) == 0;
         }},
    };
    for (const NotAFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.File(std::string("x-") + c.name);
        ASSERT_TRUE(c.make(path));
        struct stat before;
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(DeleteFileA(path.c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        struct stat after;
        ASSERT_EQ(::lstat(path.c_str(), &after), 0) << "still there";
        // The same inode shows the object was not removed and made again, and the same mode shows
        // its permissions were not loosened in the attempt.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

struct LinkCase {
    const char* name;
    std::string target;  // empty: a file of the test's own
};

// The cases cover targets that DeleteFileA would itself refuse, such as a folder or a pipe. The
// decision must rest on the link, not on what it leads to.
TEST_F(FileSharingTest, DeletingASymbolicLinkRemovesTheLinkAndNeverItsTarget) {
    const std::string folder = m_dir.File("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string pipe = m_dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const LinkCase cases[] = {
        {"to a file", m_path},
        {"to a folder", folder},
        {"to a pipe", pipe},
        {"to a device", "/dev/null"},
        {"dangling", m_dir.File("nothing-here")},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every turn uses the same name, and symlink fails if it is taken, so a link left over
        // from one case stops the next.
        const std::string link = m_dir.File("link");
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
        struct stat targetBefore;
        // False for the dangling case, where the check after the delete must then find nothing as
        // well.
        const bool targetExists = ::lstat(c.target.c_str(), &targetBefore) == 0;
        EXPECT_TRUE(DeleteFileA(link.c_str()));
        struct stat linkAfter;
        EXPECT_NE(::lstat(link.c_str(), &linkAfter), 0) << "the link is gone";
        struct stat targetAfter;
        EXPECT_EQ(::lstat(c.target.c_str(), &targetAfter) == 0, targetExists);
        // targetBefore was filled in only if the first lstat succeeded, so the inodes are compared
        // only then.
        if (targetExists) {
            EXPECT_EQ(targetAfter.st_ino, targetBefore.st_ino);
        }
    }
    EXPECT_EQ(dvtest::ReadBytes(m_path), "old contents");
}

// The handle shares nothing, so deleting m_path itself would be refused. The link is a separate
// file with no handle of its own and can go.
TEST_F(FileSharingTest, DeletingALinkIsNotHinderedByHandlesOnItsTarget) {
    const std::string link = m_dir.File("link");
    ASSERT_EQ(::symlink(m_path.c_str(), link.c_str()), 0);
    ASSERT_NE(Open(link, GENERIC_READ, 0), INVALID_HANDLE_VALUE);  // opens the target
    EXPECT_TRUE(DeleteFileA(link.c_str()));
    EXPECT_TRUE(dvtest::Exists(m_path));
}

// ---- Moving ---------------------------------------------------------------------------------

TEST_F(FileSharingTest, MovingNeedsEveryHandleOfTheSourceToShareDeletion) {
    const std::string target = m_dir.File("moved.bin");
    HANDLE holder = Open(m_path, GENERIC_READ, kShareReadWrite);
    // Moving a file needs the same sharing as deleting it, and this holder grants only reading and
    // writing.
    EXPECT_FALSE(MoveFileA(m_path.c_str(), target.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(dvtest::Exists(m_path));
    Close(holder);
    // Deletion is shared now but writing is not; the last check of this test depends on that gap.
    holder = Open(m_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    EXPECT_TRUE(MoveFileA(m_path.c_str(), target.c_str()));
    EXPECT_FALSE(dvtest::Exists(m_path));
    char text[4] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(holder, text, 3, &read, nullptr)) << "the handle follows the file";
    EXPECT_STREQ(text, "old");
    // The new name leads to the same file, so the holder's missing FILE_SHARE_WRITE still refuses
    // a writer.
    EXPECT_EQ(Open(target, GENERIC_WRITE, kShareAll), INVALID_HANDLE_VALUE)
        << "the moved file keeps its sharing";
}

// The source stays in place through the refused moves, so the later steps depend on each of them
// having changed nothing.
TEST_F(FileSharingTest, MovingOntoAnExistingNameNeedsReplaceAndAClosedWritableFile) {
    const std::string target = m_dir.File("target.bin");
    dvtest::WriteBytes(target, "target");
    EXPECT_FALSE(MoveFileA(m_path.c_str(), target.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    // Even a holder that shares deletion blocks the replacement, and the error is
    // ERROR_ACCESS_DENIED, not a sharing violation.
    HANDLE targetHolder = Open(target, GENERIC_READ, kShareAll);
    EXPECT_FALSE(MoveFileExA(m_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "an open target is never replaced";
    Close(targetHolder);

    const std::string folder = m_dir.File("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // MOVEFILE_REPLACE_EXISTING covers files only; a folder under the target name is refused.
    EXPECT_FALSE(MoveFileExA(m_path.c_str(), folder.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_EQ(dvtest::ReadBytes(target), "target");
    EXPECT_TRUE(MoveFileExA(m_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(dvtest::ReadBytes(target), "old contents");
    EXPECT_FALSE(dvtest::Exists(m_path));

    // Both problems are present, a missing source and an existing target, and the missing source
    // is the one reported.
    EXPECT_FALSE(MoveFileA(m_path.c_str(), target.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
