// The registry file: what it holds, re-reading, atomic rewrites, refusal of a corrupt file,
// and where it lives.
#include "tests/platform/platform_test_support.h"
#include "tests/support/unprivileged.h"

#include <cstring>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Checks the file-backed registry from both sides: through the Win32 calls, and by reading or
// replacing the file's bytes directly. Most cases write through the API, then call DvRegistryReset
// so that the next query has to come from disk, which separates what was saved from what was
// merely remembered. Others put a damaged file, a link or a special file at the registry path, or
// write from several threads and processes at once. Forked children report through their exit
// codes, because a failed expectation inside a child would not reach the parent. The last fixture
// covers only how the path is chosen from the environment.
class RegistryFileTest : public dvtest::IsolatedRegistryTest {
protected:
    // The two failures come back as marker texts, so a mismatch shows whether the key or its value
    // was missing. The stored size counts the terminating zero, which is cut off: "yes" is stored
    // as 4 bytes and comes back as 3 characters. A size of zero gives an empty string instead of
    // wrapping below zero.
    std::string QueryDefault(const char* path) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
        char buffer[4096] = {};
        DWORD size = sizeof(buffer) - 1;
        LONG status = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? std::string(buffer, size ? size - 1 : 0) : "<no value>";
    }
    // Every name in the folder other than the registry file itself and its lock.
    std::vector<std::string> StrayFiles(const std::string& folder = std::string()) {
        std::vector<std::string> stray;
        // An empty argument stands for the scratch folder. The linked cases pass the target's
        // folder instead, since that is where their temporary files would be left.
        for (const std::string& name : dvtest::ListFolder(folder.empty() ? m_dir.Path() : folder)) {
            if (name != "registry" && name != "registry.lock") stray.push_back(name);
        }
        return stray;
    }
};

TEST_F(RegistryFileTest, EveryKindOfValueSurvivesAFreshLoad) {
    HKEY key;
    // This key gets no values, and the call also creates its parents. It has to be found after the
    // reload, so a key must be saved even when it has nothing in it.
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\Instance\\Empty", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{X}", &key), ERROR_SUCCESS);
    const std::string tricky = "quote\" backslash\\ tab\t newline\n caf\xC3\xA9 \x01";
    const BYTE blob[] = {0, 1, 2, 254, 255};
    // Two characters with no terminating zero. The reload must give back exactly these 2 bytes,
    // not 3, so the file has to keep the difference between a terminated and an unterminated
    // string. The 2-byte DWORD below likewise must not be padded to 4.
    const BYTE unterminated[] = {'a', 'b'};
    const BYTE shortDword[] = {1, 2};
    DWORD merit = 0x00200000;
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(tricky.c_str()),
                             static_cast<DWORD>(tricky.size() + 1)), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Merit", 0, REG_DWORD, reinterpret_cast<BYTE*>(&merit), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Filter Data", 0, REG_BINARY, blob, sizeof(blob)), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Raw", 0, REG_SZ, unterminated, sizeof(unterminated)), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Short", 0, REG_DWORD, shortDword, sizeof(shortDword)), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "name \"quoted\"", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string written = dvtest::ReadBytes(m_registryPath);

    DvRegistryReset();  // forget everything; the next call reads the file
    struct Expect {
        const char* name;
        DWORD type;
        std::string bytes;
    } expects[] = {
        {nullptr, REG_SZ, tricky + '\0'},
        {"Merit", REG_DWORD, std::string(reinterpret_cast<const char*>(&merit), 4)},
        {"Filter Data", REG_BINARY, std::string(reinterpret_cast<const char*>(blob), sizeof(blob))},
        {"Raw", REG_SZ, "ab"},
        {"Short", REG_DWORD, std::string("\x01\x02", 2)},
        {"Empty", REG_BINARY, ""},
        {"name \"quoted\"", REG_SZ, std::string(1, '\0')},
    };
    // Opened in lower case although it was created as CLSID\{X}, so this also proves that lookup
    // ignores case after a reload.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "clsid\\{x}", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const Expect& e : expects) {
        BYTE data[256];
        // Size is both input and output, so it starts again at the full buffer for each value. The
        // comparison below then covers exactly the bytes reported.
        DWORD size = sizeof(data), type = 0;
        ASSERT_EQ(RegQueryValueExA(key, e.name, nullptr, &type, data, &size), ERROR_SUCCESS) << (e.name ? e.name : "@");
        EXPECT_EQ(type, e.type) << (e.name ? e.name : "@");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), e.bytes) << (e.name ? e.name : "@");
    }
    RegCloseKey(key);
    HKEY empty;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\Instance\\Empty", 0, KEY_READ, &empty), ERROR_SUCCESS);
    RegCloseKey(empty);
    // Reading changed nothing on disk.
    EXPECT_EQ(dvtest::ReadBytes(m_registryPath), written);
}

TEST_F(RegistryFileTest, TheFileIsReadableText) {
    SetDefaultString("CLSID\\{6C0E3B51-9F2A-4D8E-B7A3-2E5D1C4F8A90}\\InprocServer32", "/opt/dv/DvFeed.ax");
    std::string text = dvtest::ReadBytes(m_registryPath);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // file begins with the header line.
    EXPECT_EQ(text.rfind("DVREGISTRY 1\n", 0), 0u) << text;
    EXPECT_NE(text.find("[CLSID\\{6C0E3B51-9F2A-4D8E-B7A3-2E5D1C4F8A90}\\InprocServer32]\n@=\"/opt/dv/DvFeed.ax\"\n"),
              std::string::npos)
        << text;
}

TEST_F(RegistryFileTest, AChangeByAnotherProcessIsSeenWithoutAReset) {
    SetDefaultString("Shared", "parent");
    EXPECT_EQ(QueryDefault("Shared"), "parent");
    // The child starts with a copy of the parent's memory, but its changes reach the parent only
    // through the file. The parent has already answered a query, so it must notice by itself that
    // the file is newer than what it holds.
    int child = dvtest::RunInChild([this] {
        HKEY key;
        if (RegCreateKeyA(HKEY_CLASSES_ROOT, "Shared\\FromChild", &key) != ERROR_SUCCESS) return 1;
        const char text[] = "child";
        LONG status = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? 0 : 2;
    });
    ASSERT_EQ(child, 0);
    EXPECT_EQ(QueryDefault("Shared\\FromChild"), "child");
    EXPECT_EQ(QueryDefault("Shared"), "parent");
    // A change in this process after that keeps the child's work too.
    SetDefaultString("Shared\\FromParent", "again");
    // Without the reset the parent could answer from memory. Reading the file again proves that
    // its own write was added to the child's key and did not replace the file with an older tree.
    DvRegistryReset();
    EXPECT_EQ(QueryDefault("Shared\\FromChild"), "child");
    EXPECT_EQ(QueryDefault("Shared\\FromParent"), "again");
}

TEST_F(RegistryFileTest, RewritesLeaveNoTemporaryFiles) {
    // Each round creates a key and then sets its value, so the loop asks for 40 changes in all.
    for (int i = 0; i < 20; ++i) SetDefaultString("Key" + std::to_string(i), "value");
    EXPECT_TRUE(StrayFiles().empty());
}

// RLIMIT_FSIZE makes a write fail even for root, which ignores folder permissions.
TEST_F(RegistryFileTest, AFailedWriteLeavesTheOldFileAndTheTreeIntact) {
    SetDefaultString("Kept", "original");
    const std::string before = dvtest::ReadBytes(m_registryPath);
    int child = dvtest::RunInChild([this, &before] {
        // By default SIGXFSZ kills the process that exceeds the limit. Ignored, it lets the write
        // fail with an error that the registry can report.
        signal(SIGXFSZ, SIG_IGN);
        // The margin of 64 bytes is far below the 4096 characters added next: an old file of 50
        // bytes gives a limit of 114, and the new contents cannot fit. The limit is set in a child
        // so that the test process keeps its own.
        struct rlimit limit = {static_cast<rlim_t>(before.size() + 64), static_cast<rlim_t>(before.size() + 64)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Kept", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 11;
        std::string big(4096, 'b');
        LONG status = RegSetValueExA(key, "Big", 0, REG_SZ, reinterpret_cast<const BYTE*>(big.c_str()),
                                     static_cast<DWORD>(big.size() + 1));
        if (status == ERROR_SUCCESS) return 12;
        DWORD size = 0;
        // The failed change is not visible in this process either.
        if (RegQueryValueExA(key, "Big", nullptr, nullptr, nullptr, &size) != ERROR_FILE_NOT_FOUND) return 13;
        RegCloseKey(key);
        return 0;
    });
    EXPECT_EQ(child, 0);
    EXPECT_EQ(dvtest::ReadBytes(m_registryPath), before);
    EXPECT_TRUE(StrayFiles().empty());
    EXPECT_EQ(QueryDefault("Kept"), "original");
}

// As a user: root writes into read-only folders.
TEST_F(RegistryFileTest, AReadOnlyFolderRefusesChangesAndKeepsTheFile) {
    SetDefaultString("Kept", "original");
    const std::string before = dvtest::ReadBytes(m_registryPath);
    const int child = dvtest::RunUnprivileged(m_dir.Path(), [this] {
        if (chmod(m_dir.Path().c_str(), 0555) != 0) return 2;
        HKEY key;
        const LONG status = RegCreateKeyA(HKEY_CLASSES_ROOT, "New", &key);
        // Write permission is given back before the status is judged, so the folder is usable
        // again whichever way the call went.
        chmod(m_dir.Path().c_str(), 0755);
        return status == ERROR_ACCESS_DENIED ? 0 : 1;
    });
    EXPECT_EQ(child, 0) << "1: the change was not refused with ERROR_ACCESS_DENIED";
    EXPECT_EQ(dvtest::ReadBytes(m_registryPath), before);
    EXPECT_TRUE(StrayFiles().empty());
}

// The label becomes the test's name, so it has to be unique and made of letters, digits or
// underscores. The contents are a std::string so that they can hold zero bytes.
struct CorruptCase {
    const char* label;
    std::string bytes;
};

class CorruptRegistryTest : public dvtest::IsolatedRegistryTest,
                            public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptRegistryTest, IsRefusedClearlyReadAsEmptyAndNeverOverwritten) {
    const std::string bytes = GetParam().bytes;
    // The file is put in place behind the registry's back, with no reset, so the next call has to
    // look at the disk to find it.
    dvtest::WriteBytes(m_registryPath, bytes);
    ::testing::internal::CaptureStderr();
    HKEY key;
    // Reading treats the refused file as an empty registry, so the key is simply not found.
    // Changes get a distinct error, because saving one would destroy contents that could still be
    // repaired by hand.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\New", &key), ERROR_REGISTRY_CORRUPT);
    // Even clearing the whole tree is refused, although it needs nothing from the old contents.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, nullptr), ERROR_REGISTRY_CORRUPT);
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find(m_registryPath), std::string::npos) << printed;
    EXPECT_NE(printed.find("refused"), std::string::npos) << printed;
    // Three calls met the bad file, yet the message may appear only once for the same contents.
    EXPECT_EQ(dvtest::CountOf(printed, "dvplatform: registry file"), 1u) << "reported once: " << printed;
    EXPECT_EQ(dvtest::ReadBytes(m_registryPath), bytes);
}

// Each text breaks the format in the way its label says. The binary case passes its length, 16,
// because a plain literal would end at its first zero byte, after 8 characters. In the empty key
// name case the escapes leave two backslashes in the file, with nothing between them. The bad
// DWORD has eleven digits, too large for 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Files, CorruptRegistryTest,
    ::testing::Values(CorruptCase{"Binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
                      CorruptCase{"WrongHeader", "REGEDIT4\n[CLSID]\n"},
                      CorruptCase{"ValueOutsideSection", "DVREGISTRY 1\n@=\"x\"\n[CLSID]\n"},
                      CorruptCase{"BadDword", "DVREGISTRY 1\n[CLSID]\n\"Merit\"=dword:12345678901\n"},
                      CorruptCase{"UnterminatedString", "DVREGISTRY 1\n[CLSID]\n@=\"open\n"},
                      CorruptCase{"BadHexByte", "DVREGISTRY 1\n[CLSID]\n\"b\"=hex:01,0g\n"},
                      CorruptCase{"EmptyKeyName", "DVREGISTRY 1\n[CLSID\\\\Inproc]\n"},
                      CorruptCase{"DuplicateValue", "DVREGISTRY 1\n[CLSID]\n@=\"a\"\n@=\"b\"\n"},
                      CorruptCase{"TrailingText", "DVREGISTRY 1\n[CLSID]\n@=\"a\" junk\n"}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.label); });

TEST_F(RegistryFileTest, ARepairedFileIsTakenUpAgain) {
    dvtest::WriteBytes(m_registryPath, "garbage\n");
    ::testing::internal::CaptureStderr();
    HKEY key;
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID", &key), ERROR_REGISTRY_CORRUPT);
    ::testing::internal::GetCapturedStderr();
    // The repaired text uses CRLF line ends and a comment line starting with a semicolon, and both
    // must be accepted. There is no reset here either: the earlier refusal must not outlast the
    // contents that caused it.
    dvtest::WriteBytes(m_registryPath, "DVREGISTRY 1\r\n; hand-edited\r\n[CLSID\\{Y}]\r\n@=\"fixed\"\r\n");
    EXPECT_EQ(QueryDefault("CLSID\\{Y}"), "fixed");
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{Z}", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryFileTest, AnEmptyOrMissingFileIsAnEmptyRegistry) {
    HKEY key;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(dvtest::Exists(m_registryPath));  // reading creates nothing
    // A file of zero length lacks the header line but counts as new, not corrupt, so the change
    // after it succeeds.
    dvtest::WriteBytes(m_registryPath, "");
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryFileTest, TheFolderIsCreatedOnTheFirstChange) {
    std::string nested = m_dir.File("a/b/registry");
    // Neither a nor a/b exists yet, so the first change has to create both folders. The variable
    // is changed while the process runs, and the registry must follow it to the new path.
    setenv("DV_REGISTRY", nested.c_str(), 1);
    SetDefaultString("Deep", "yes");
    EXPECT_TRUE(dvtest::Exists(nested));
    DvRegistryReset();
    EXPECT_EQ(QueryDefault("Deep"), "yes");
}

TEST_F(RegistryFileTest, ThreadsWritingAtOnceLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                // Four threads with ten keys each give 40 different paths. Each key stores its own
                // path as its value, so the check finds swapped data as well as lost keys.
                std::string path = "Thread" + std::to_string(t) + "\\Key" + std::to_string(i);
                HKEY key;
                // A failed call is skipped here without a report; its key then shows up as missing
                // in the queries after the join.
                if (RegCreateKeyA(HKEY_CLASSES_ROOT, path.c_str(), &key) != ERROR_SUCCESS) continue;
                RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                               static_cast<DWORD>(path.size() + 1));
                RegCloseKey(key);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    DvRegistryReset();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            std::string path = "Thread" + std::to_string(t) + "\\Key" + std::to_string(i);
            EXPECT_EQ(QueryDefault(path.c_str()), path);
        }
    }
}

TEST_F(RegistryFileTest, ProcessesWritingAtOnceLoseNothing) {
    constexpr int kProcesses = 6;
    constexpr int kKeys = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Six processes with 25 keys each make 150 keys, and every key needs two changes. Each
        // change has to keep what the others saved in the meantime, or some keys would be gone at
        // the end.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < kKeys; ++i) {
                const std::string path = "Process" + std::to_string(p) + "\\Key" + std::to_string(i);
                HKEY key;
                if (RegCreateKeyA(HKEY_CLASSES_ROOT, path.c_str(), &key) != ERROR_SUCCESS) {
                    ++failed;
                    continue;
                }
                if (RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                   static_cast<DWORD>(path.size() + 1)) != ERROR_SUCCESS)
                    ++failed;
                RegCloseKey(key);
            }
            // A key adds at most one to the count, so it stays within 25 and fits an exit status.
            // Leaving through _exit keeps the child from running the rest of the test program.
            _exit(failed);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "calls failed in a child: " << status;
    }
    DvRegistryReset();
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kKeys; ++i) {
            const std::string path = "Process" + std::to_string(p) + "\\Key" + std::to_string(i);
            EXPECT_EQ(QueryDefault(path.c_str()), path);
        }
    }
    EXPECT_TRUE(StrayFiles().empty());
}

// A registry name that is a symbolic link stays one: the change lands in the link's target,
// written through a temporary file beside the target, so links into a shared folder keep
// working.
struct LinkedRegistry {
    const char* label;
    bool relative;   // the link names its target relative to its own folder
    bool dangling;   // the target does not exist yet
};

class LinkedRegistryTest : public RegistryFileTest, public ::testing::WithParamInterface<LinkedRegistry> {};

TEST_P(LinkedRegistryTest, WritesThroughToTheTarget) {
    const std::string shared = m_dir.File("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    const std::string target = shared + "/registry";
    // In the dangling case only the folder exists, so the first change has to create the file that
    // the link names.
    if (!GetParam().dangling) dvtest::WriteBytes(target, "DVREGISTRY 1\n[Old]\n@=\"kept\"\n");
    // A relative link is resolved from the folder that holds it, not from the working directory. A
    // registry that opened the link's text as it stands would look in the wrong place.
    ASSERT_EQ(symlink(GetParam().relative ? "shared/registry" : target.c_str(), m_registryPath.c_str()), 0);

    SetDefaultString("New", "through the link");
    struct stat info;
    // lstat describes the link itself, where stat would follow it and report the target. Renaming
    // a new file over the link's name would show up here as a regular file.
    ASSERT_EQ(lstat(m_registryPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    const std::string text = dvtest::ReadBytes(target);
    EXPECT_NE(text.find("@=\"through the link\""), std::string::npos) << text;
    if (!GetParam().dangling) {
        EXPECT_NE(text.find("@=\"kept\""), std::string::npos) << text;
    }
    EXPECT_TRUE(StrayFiles(shared).empty());
    DvRegistryReset();
    EXPECT_EQ(QueryDefault("New"), "through the link");
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedRegistryTest,
                         ::testing::Values(LinkedRegistry{"Absolute", false, false},
                                           LinkedRegistry{"Relative", true, false},
                                           LinkedRegistry{"ToANewName", false, true}),
                         [](const ::testing::TestParamInfo<LinkedRegistry>& info) {
                             return std::string(info.param.label);
                         });

// Anything but a regular file or a new name is refused without blocking on it (a FIFO with no
// writer would hang an open), named in words, and left as it is.
struct UnusableRegistry {
    const char* label;
    const char* kind;  // the words the refusal uses
    // Runs after SetUp with the registry path and its scratch folder, and the path must still be
    // free or the creating call fails. It returns nothing because the ASSERT macros inside it need
    // a void function.
    std::function<void(const std::string& path, const std::string& folder)> make;
};

class UnusableRegistryTest : public RegistryFileTest, public ::testing::WithParamInterface<UnusableRegistry> {};

TEST_P(UnusableRegistryTest, IsRefusedInWordsWithoutBlocking) {
    GetParam().make(m_registryPath, m_dir.Path());
    ::testing::internal::CaptureStderr();
    HKEY key;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The same error as for damaged text, so callers need only one check for a registry that must
    // not be written.
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\New", &key), ERROR_REGISTRY_CORRUPT);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("registry file " + m_registryPath + " is refused"), std::string::npos) << printed;
    EXPECT_NE(printed.find(GetParam().kind), std::string::npos) << printed;
    EXPECT_EQ(dvtest::CountOf(printed, "dvplatform: registry file"), 1u) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusableRegistryTest,
    ::testing::Values(
        UnusableRegistry{"Fifo", "a FIFO (named pipe)",
                         [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
        UnusableRegistry{"LinkToAFifo", "a FIFO (named pipe)",
                         [](const std::string& path, const std::string& folder) {
                             // The link is found through its target, so a check that looked only
                             // at the link itself would miss the FIFO.
                             ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0644), 0);
                             ASSERT_EQ(symlink("pipe", path.c_str()), 0);
                         }},
        UnusableRegistry{"Folder", "a folder",
                         [](const std::string& path, const std::string&) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }},
        UnusableRegistry{"CharacterDevice", "a character device",
                         [](const std::string& path, const std::string&) {
                             ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
                         }},
        UnusableRegistry{"LinkLoop", "loop",
                         [](const std::string& path, const std::string&) {
                             // The link names itself, so following it never reaches a file.
                             ASSERT_EQ(symlink("registry", path.c_str()), 0);
                         }}),
    [](const ::testing::TestParamInfo<UnusableRegistry>& info) { return std::string(info.param.label); });

// The reason a registry cannot be read is the system's, in words, with the path. Root reads
// any file, so the reading child runs as nobody.
TEST_F(RegistryFileTest, AnUnreadableFileIsRefusedInWords) {
    SetDefaultString("Kept", "original");
    ASSERT_EQ(chmod(m_registryPath.c_str(), 0), 0);
    // Anyone may now create files in the folder, so the unreadable registry file is the only
    // obstacle left for the child. The child also needs this to open its message file after giving
    // up root.
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0777), 0);
    const std::string said = m_dir.File("said");
    const int child = dvtest::RunInChild([&] {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. A test run by an ordinary user skips both calls.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        if (!std::freopen(said.c_str(), "w", stderr)) return 11;
        // Drops the tree inherited from the parent, so that the child has to open the file and
        // meet the refusal.
        DvRegistryReset();
        HKEY key;
        if (RegCreateKeyA(HKEY_CLASSES_ROOT, "New", &key) != ERROR_ACCESS_DENIED) return 12;
        return 0;
    });
    // The modes are restored before any check, so the parent can read the file again for the final
    // query.
    chmod(m_dir.Path().c_str(), 0700);
    chmod(m_registryPath.c_str(), 0644);
    EXPECT_EQ(child, 0);
    const std::string printed = dvtest::ReadBytes(said);
    EXPECT_NE(printed.find("registry file " + m_registryPath + " is refused: it cannot be read: Permission denied"),
              std::string::npos)
        << printed;
    // The reason has to be given in words, not as a bare error number.
    EXPECT_EQ(printed.find("Win32 error"), std::string::npos) << printed;
    EXPECT_EQ(QueryDefault("Kept"), "original");
}

// Works on the real environment variables without a private registry, so it saves them and puts
// them back. Only the path is asked for, and the folders named need not exist.
class RegistryPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DV_REGISTRY", "XDG_DATA_HOME", "HOME"}) {
            const char* value = getenv(name);
            // A variable that is unset differs from one that is empty, so an unset one is saved as
            // a marker that a real value is unlikely to equal.
            m_saved.emplace_back(name, value ? std::string(value) : std::string("\x01unset"));
        }
    }
    void TearDown() override {
        for (const auto& saved : m_saved) {
            if (saved.second == "\x01unset") {
                unsetenv(saved.first.c_str());
            } else {
                setenv(saved.first.c_str(), saved.second.c_str(), 1);
            }
        }
        // Comes after the variables are restored, so nothing remembered under the test's paths
        // carries over into later tests.
        DvRegistryReset();
    }
    std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_F(RegistryPathTest, FollowsDvRegistryThenXdgDataHomeThenHome) {
    setenv("DV_REGISTRY", "/somewhere/reg.txt", 1);
    setenv("XDG_DATA_HOME", "/xdg", 1);
    setenv("HOME", "/home/editor", 1);
    EXPECT_STREQ(DvRegistryPath(), "/somewhere/reg.txt");
    unsetenv("DV_REGISTRY");
    EXPECT_STREQ(DvRegistryPath(), "/xdg/dvsuite/registry");
    // A relative XDG_DATA_HOME is treated as if it were unset, so the answer falls through to
    // HOME. The path is worked out again after each change to the environment, with no reset in
    // between.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_STREQ(DvRegistryPath(), "/home/editor/.local/share/dvsuite/registry");
    unsetenv("XDG_DATA_HOME");
    EXPECT_STREQ(DvRegistryPath(), "/home/editor/.local/share/dvsuite/registry");
}

}  // namespace
