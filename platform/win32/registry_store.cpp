// Locking and durability: a change takes the process lock, then an exclusive flock on the
// registry's folder (so another process's read-modify-write cannot interleave), re-reads the
// file, writes the new text to a temporary file in the same folder, fsyncs it, renames it over
// the registry and fsyncs the folder. Readers need no flock: rename swaps whole files.
#define _FILE_OFFSET_BITS 64

#include "platform/win32/registry_store.h"

#include "platform/support/errno_map.h"
#include "platform/win32/registry_text.h"
#include "common/posix_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dvwin32 {
namespace {

// Far beyond any real registry of the suite; a larger file is refused, not read into memory.
constexpr off_t kMaxRegistryBytes = 16 * 1024 * 1024;

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    struct passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/tmp";
}

std::string ResolvePath() {
    const char* explicitPath = std::getenv("DV_REGISTRY");
    if (explicitPath && *explicitPath) return explicitPath;
    const char* data = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative XDG_DATA_HOME.
    std::string base = (data && data[0] == '/') ? std::string(data) : HomeFolder() + "/.local/share";
    return base + "/dvsuite/registry";
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkdir -p; an error code or ERROR_SUCCESS.
DWORD MakeFolders(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
    std::string parent = FolderOf(folder);
    if (parent != folder) {
        DWORD error = MakeFolders(parent);
        if (error != ERROR_SUCCESS) return error;
    }
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return dvsupport::Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

struct FileRead {
    bool exists = false;
    DWORD error = ERROR_SUCCESS;  // the file exists but cannot be read
    std::string bytes;
};

FileRead ReadWholeFile(const std::string& path) {
    FileRead result;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) result.error = dvsupport::Win32ErrorFromErrno(errno);
        return result;
    }
    result.exists = true;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxRegistryBytes) {
        result.error = ERROR_BADKEY;
        ::close(fd);
        return result;
    }
    char chunk[16384];
    for (;;) {
        const ssize_t n = dvposix::ReadFull(fd, chunk, sizeof(chunk));
        if (n < 0) {
            result.error = dvsupport::Win32ErrorFromErrno(errno);
            break;
        }
        result.bytes.append(chunk, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof(chunk)) break;  // the end of the file
    }
    ::close(fd);
    return result;
}

// Replaces `path` with `text` so that a reader or a crash sees the old file or the new one,
// never a mixture; the temporary file is removed on every failure.
DWORD WriteAtomically(const std::string& path, int folderFd, const std::string& text) {
    std::string temp = FolderOf(path) + "/." + BaseNameOf(path) + ".XXXXXX";
    int fd = ::mkstemp(&temp[0]);
    if (fd < 0) return dvsupport::Win32ErrorFromErrno(errno);
    struct stat old;
    ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    bool ok = dvposix::WriteFull(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    int writeErrno = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        writeErrno = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        writeErrno = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return dvsupport::Win32ErrorFromErrno(writeErrno ? writeErrno : EIO);
    }
    ::fsync(folderFd);  // makes the rename itself durable
    return ERROR_SUCCESS;
}

// An exclusive lock on the registry's folder for one read-modify-write; RAII.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = dvsupport::Win32ErrorFromErrno(errno);
            return;
        }
        if (dvposix::RetryOnInterrupt([&] { return ::flock(m_fd, LOCK_EX); }) != 0) {
            m_error = dvsupport::Win32ErrorFromErrno(errno);
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the flock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    DWORD Error() const { return m_error; }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    DWORD m_error = ERROR_SUCCESS;
};

struct StoreState {
    std::mutex lock;
    bool loaded = false;
    std::string path;
    FileRead file;
    std::unique_ptr<RegistryNode> tree;
    // ERROR_SUCCESS, ERROR_REGISTRY_CORRUPT, or why an existing file could not be read.
    DWORD refusal = ERROR_SUCCESS;
    std::string reportedPath, reportedBytes;  // the refusal last printed, printed once
};

StoreState& State() {
    static StoreState* state = new StoreState;
    return *state;
}

void ReportRefusalOnce(StoreState& state, const std::string& why) {
    if (state.reportedPath == state.path && state.reportedBytes == state.file.bytes) return;
    state.reportedPath = state.path;
    state.reportedBytes = state.file.bytes;
    std::fprintf(stderr,
                 "dvplatform: registry file %s is refused: %s. It is read as empty and left "
                 "untouched; registry changes fail until it is repaired or removed.\n",
                 state.path.c_str(), why.c_str());
    std::fflush(stderr);
}

// Brings the tree in line with the file. Called with the state lock held.
void SyncLocked(StoreState& state) {
    std::string path = ResolvePath();
    FileRead file = ReadWholeFile(path);
    if (state.loaded && path == state.path && file.exists == state.file.exists &&
        file.error == state.file.error && file.bytes == state.file.bytes) {
        return;
    }
    state.loaded = true;
    state.path = path;
    state.file = std::move(file);
    state.refusal = ERROR_SUCCESS;
    std::string error;
    std::unique_ptr<RegistryNode> tree;
    if (state.file.error != ERROR_SUCCESS) {
        error = state.file.error == ERROR_BADKEY ? "not a regular file of a sane size"
                                                 : "it cannot be read (Win32 error " + std::to_string(state.file.error) + ")";
        state.refusal = state.file.error == ERROR_BADKEY ? ERROR_REGISTRY_CORRUPT : state.file.error;
    } else {
        tree = ParseRegistry(state.file.bytes, error);
        if (!tree) state.refusal = ERROR_REGISTRY_CORRUPT;
    }
    if (state.refusal != ERROR_SUCCESS) {
        ReportRefusalOnce(state, error);
        tree.reset(new RegistryNode(std::string()));
    }
    state.tree = std::move(tree);
}

}  // namespace

RegistryStore& RegistryStore::Instance() {
    static RegistryStore store;
    return store;
}

LONG RegistryStore::Read(const std::function<LONG(const RegistryNode& root)>& read) {
    StoreState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    SyncLocked(state);
    return read(*state.tree);
}

LONG RegistryStore::Modify(const std::function<LONG(RegistryNode& root, bool& changed)>& change) {
    StoreState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    std::string folder = FolderOf(ResolvePath());
    DWORD error = MakeFolders(folder);
    if (error != ERROR_SUCCESS) return static_cast<LONG>(error);
    FolderLock folderLock(folder);
    if (folderLock.Error() != ERROR_SUCCESS) return static_cast<LONG>(folderLock.Error());
    SyncLocked(state);
    if (state.refusal != ERROR_SUCCESS) return static_cast<LONG>(state.refusal);

    std::unique_ptr<RegistryNode> next = state.tree->Clone();
    bool changed = false;
    LONG result = change(*next, changed);
    if (result != ERROR_SUCCESS || !changed) return result;

    std::string text = SerialiseRegistry(*next);
    error = WriteAtomically(state.path, folderLock.Fd(), text);
    if (error != ERROR_SUCCESS) return static_cast<LONG>(error);
    state.tree = std::move(next);
    state.file.exists = true;
    state.file.error = ERROR_SUCCESS;
    state.file.bytes = std::move(text);
    return ERROR_SUCCESS;
}

void RegistryStore::Reset() {
    StoreState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.loaded = false;
    state.tree.reset();
    state.file = FileRead();
    state.refusal = ERROR_SUCCESS;
    state.reportedPath.clear();
    state.reportedBytes.clear();
}

std::string RegistryStore::Path() { return ResolvePath(); }

}  // namespace dvwin32
