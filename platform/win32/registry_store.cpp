// Locking and durability: a change takes the process lock, then the registry's state-file lock
// (registry.lock beside the file, so another process's read-modify-write cannot interleave),
// re-reads the file, writes the new text to a temporary file in the same folder, fsyncs it,
// renames it over the registry and fsyncs the folder. Readers need no lock: rename swaps whole
// files. A registry name that is a symbolic link is followed, so the link's target is what is
// replaced; anything but a regular file or a new name is refused unopened.
#define _FILE_OFFSET_BITS 64

#include "platform/win32/registry_store.h"

#include "platform/support/errno_map.h"
#include "platform/win32/registry_text.h"
#include "common/posix_io.h"
#include "platform/support/state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::string why;              // that reason in words
    std::string bytes;
};

FileRead ReadWholeFile(const std::string& path) {
    FileRead result;
    // Non-blocking: a FIFO swapped in after the path was resolved must not hang the reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            result.error = dvsupport::Win32ErrorFromErrno(errno);
            result.why = std::string("it cannot be read: ") + std::strerror(errno);
        }
        return result;
    }
    result.exists = true;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxRegistryBytes) {
        result.error = ERROR_BADKEY;
        result.why = !S_ISREG(info.st_mode) ? std::string("it is ") + dvsupport::FileKindInWords(info.st_mode)
                                            : "it is larger than any registry of the suite";
        ::close(fd);
        return result;
    }
    char chunk[16384];
    for (;;) {
        const ssize_t n = dvposix::ReadFull(fd, chunk, sizeof(chunk));
        if (n < 0) {
            result.error = dvsupport::Win32ErrorFromErrno(errno);
            result.why = std::string("it cannot be read: ") + std::strerror(errno);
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

struct StoreState {
    std::mutex lock;
    bool loaded = false;
    std::string path;    // as the environment names it, for messages
    std::string target;  // the file a change replaces: `path` with its links followed
    FileRead file;
    std::unique_ptr<RegistryNode> tree;
    // ERROR_SUCCESS, ERROR_REGISTRY_CORRUPT, or why an existing file could not be read.
    DWORD refusal = ERROR_SUCCESS;
    std::string reportedPath, reportedBytes;  // the refusal last printed, printed once
    // Held between DvRegistryBeginUpdate and the matching end, so the changes in between are
    // one update to every other process.
    int updateDepth = 0;
    std::unique_ptr<dvsupport::StateFileLock> updateLock;
};

StoreState& State() {
    static StoreState* state = new StoreState;
    return *state;
}

void ReportRefusalOnce(StoreState& state, const std::string& why) {
    if (state.reportedPath == state.path && state.reportedBytes == state.file.bytes + why) return;
    state.reportedPath = state.path;
    state.reportedBytes = state.file.bytes + why;
    std::fprintf(stderr,
                 "dvplatform: registry file %s is refused: %s. It is read as empty and left "
                 "untouched; registry changes fail until it is repaired or removed.\n",
                 state.path.c_str(), why.c_str());
    std::fflush(stderr);
}

// Brings the tree in line with the file. Called with the state lock held.
void SyncLocked(StoreState& state) {
    std::string path = ResolvePath();
    std::string target;
    FileRead file;
    if (!dvsupport::ResolveStateFile(path, &target, &file.why)) {
        file.exists = true;
        file.error = ERROR_BADKEY;
    } else {
        file = ReadWholeFile(target);
    }
    if (state.loaded && path == state.path && target == state.target && file.exists == state.file.exists &&
        file.error == state.file.error && file.why == state.file.why && file.bytes == state.file.bytes) {
        return;
    }
    state.loaded = true;
    state.path = path;
    state.target = target;
    state.file = std::move(file);
    state.refusal = ERROR_SUCCESS;
    std::string error;
    std::unique_ptr<RegistryNode> tree;
    if (state.file.error != ERROR_SUCCESS) {
        error = state.file.why;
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
    SyncLocked(state);
    if (state.refusal != ERROR_SUCCESS) return static_cast<LONG>(state.refusal);
    const std::string folder = FolderOf(state.target);
    DWORD error = MakeFolders(folder);
    if (error != ERROR_SUCCESS) return static_cast<LONG>(error);
    std::unique_ptr<dvsupport::StateFileLock> ownLock;
    if (!state.updateLock || state.updateLock->Path() != state.target + ".lock") {
        ownLock.reset(new dvsupport::StateFileLock(state.target));
        if (!ownLock->Held()) return static_cast<LONG>(dvsupport::Win32ErrorFromErrno(ownLock->Errno()));
    }
    // Under the lock the file is what every other process's last change left.
    SyncLocked(state);
    if (state.refusal != ERROR_SUCCESS) return static_cast<LONG>(state.refusal);

    std::unique_ptr<RegistryNode> next = state.tree->Clone();
    bool changed = false;
    LONG result = change(*next, changed);
    if (result != ERROR_SUCCESS || !changed) return result;

    std::string text = SerialiseRegistry(*next);
    int folderFd = ::open(FolderOf(state.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = WriteAtomically(state.target, folderFd, text);
    if (folderFd >= 0) ::close(folderFd);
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

LONG RegistryStore::BeginUpdate() {
    StoreState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.updateDepth > 0) {
        ++state.updateDepth;
        return ERROR_SUCCESS;
    }
    std::string target, why;
    // A refused name is locked beside its own name; the changes themselves report the refusal.
    if (!dvsupport::ResolveStateFile(ResolvePath(), &target, &why)) target = ResolvePath();
    DWORD error = MakeFolders(FolderOf(target));
    if (error != ERROR_SUCCESS) return static_cast<LONG>(error);
    std::unique_ptr<dvsupport::StateFileLock> lock(new dvsupport::StateFileLock(target));
    if (!lock->Held()) return static_cast<LONG>(dvsupport::Win32ErrorFromErrno(lock->Errno()));
    state.updateLock = std::move(lock);
    state.updateDepth = 1;
    return ERROR_SUCCESS;
}

void RegistryStore::EndUpdate() {
    StoreState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.updateDepth > 0 && --state.updateDepth == 0) state.updateLock.reset();
}

std::string RegistryStore::Path() { return ResolvePath(); }

}  // namespace dvwin32
