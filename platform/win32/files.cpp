// Files over POSIX descriptors. Share modes are kept among this process's handles
// (win32/file_sharing.h); overlapped (asynchronous) I/O is not offered.
// 64-bit offsets even in the i386 build: DV files pass 4 GiB.
#define _FILE_OFFSET_BITS 64

#include "platform/support/errno_map.h"
#include "platform/win32/file_sharing.h"
#include "platform/win32/kernel_object.h"
#include "common/posix_io.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace dvwin32 {
namespace {

// A file this large whose last name is gone costs its last close tens of milliseconds (the
// kernel frees its cached pages then: 50 ms for 350 MB); nothing can reach such a file any
// more, so that close goes to a thread of its own and the closing caller goes on. An export
// that replaces its last output starts with one.
constexpr off_t kLargeUnnamedFile = off_t(16) << 20;

void CloseDescriptor(int fd) {
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 0 &&
        info.st_size >= kLargeUnnamedFile) {
        try {
            std::thread([fd] { ::close(fd); }).detach();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the caller waits after all.
        }
    }
    ::close(fd);
}

class File : public KernelObject {
public:
    File(int fd, FileIdentity identity, uint64_t sharingToken)
        : m_fd(fd), m_identity(identity), m_sharingToken(sharingToken) {}
    ~File() override {
        // A deletion pending on the file takes its name here, so the descriptor may be all
        // that is left of it.
        FileSharing::Instance().Close(m_identity, m_sharingToken);
        CloseDescriptor(m_fd);
    }
    int Fd() const { return m_fd; }

private:
    const int m_fd;
    const FileIdentity m_identity;
    const uint64_t m_sharingToken;
};

std::shared_ptr<File> LookupFile(HANDLE handle) {
    std::shared_ptr<File> file = HandleTable::Instance().LookupAs<File>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

BOOL FailWithErrno() {
    SetLastError(dvsupport::Win32ErrorFromErrno(errno));
    return FALSE;
}

int AccessFlags(DWORD access) {
    bool read = (access & GENERIC_READ) != 0;
    bool write = (access & GENERIC_WRITE) != 0;
    if (read && write) return O_RDWR;
    return write ? O_WRONLY : O_RDONLY;  // no access at all still opens, for attribute queries
}

// -1 for an unknown disposition.
int DispositionFlags(DWORD disposition) {
    switch (disposition) {
    case CREATE_NEW: return O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return O_CREAT | O_TRUNC;
    case OPEN_EXISTING: return 0;
    case OPEN_ALWAYS: return O_CREAT;
    case TRUNCATE_EXISTING: return O_TRUNC;
    default: return -1;
    }
}

// ENOENT means a missing file when the folder exists, a missing path otherwise.
DWORD MissingFileError(const char* path) {
    std::string folder(path);
    size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
    folder.resize(slash == 0 ? 1 : slash);
    struct stat info;
    return (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ? ERROR_FILE_NOT_FOUND
                                                                          : ERROR_PATH_NOT_FOUND;
}

DWORD LastErrorOfMissing(const char* path) {
    return errno == ENOENT ? MissingFileError(path) : dvsupport::Win32ErrorFromErrno(errno);
}

// The read-only attribute of Windows is the owner's missing write permission here.
bool IsReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

// A disposition that empties an existing file writes to it, whatever access was asked for.
bool Truncates(DWORD disposition) {
    return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
}

}  // namespace
}  // namespace dvwin32

EXTERN_C HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                                   DWORD disposition, DWORD, HANDLE) {
    int disposal = dvwin32::DispositionFlags(disposition);
    if (!path || !*path || disposal < 0 ||
        (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    dvwin32::FileSharing& sharing = dvwin32::FileSharing::Instance();
    std::unique_lock<std::mutex> sharingLock = sharing.Lock();
    struct stat before;
    bool existed = ::stat(path, &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);  // directories open only with backup semantics
        return INVALID_HANDLE_VALUE;
    }
    const unsigned kinds = dvwin32::AccessKinds(access);
    const unsigned shared = dvwin32::SharedKinds(share);
    if (existed) {
        const unsigned checked = kinds | (dvwin32::Truncates(disposition) ? unsigned{dvwin32::kWriteAccess} : 0u);
        if (DWORD refusal = sharing.CheckOpen(dvwin32::FileIdentity::Of(before), checked, shared)) {
            SetLastError(refusal);
            return INVALID_HANDLE_VALUE;
        }
    }
    int fd = ::open(path, dvwin32::AccessFlags(access) | disposal | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(dvwin32::LastErrorOfMissing(path));
        return INVALID_HANDLE_VALUE;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        SetLastError(dvsupport::Win32ErrorFromErrno(errno));
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    const dvwin32::FileIdentity identity = dvwin32::FileIdentity::Of(opened);
    const uint64_t token = sharing.Open(identity, kinds, shared);
    sharingLock.unlock();
    HANDLE handle = dvwin32::HandleTable::Instance().Insert(std::make_shared<dvwin32::File>(fd, identity, token));
    // Opening an existing file where creation was allowed reports it, yet succeeds.
    bool mayCreate = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(mayCreate && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

EXTERN_C BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes, LPDWORD read,
                              LPOVERLAPPED overlapped) {
    if (read) *read = 0;
    std::shared_ptr<dvwin32::File> file = dvwin32::LookupFile(handle);
    if (!file) return FALSE;
    if (overlapped || (!buffer && bytes > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The end of the file is success with fewer bytes.
    const ssize_t done = dvposix::ReadFull(file->Fd(), buffer, bytes);
    if (done < 0) return dvwin32::FailWithErrno();
    if (read) *read = static_cast<DWORD>(done);
    return TRUE;
}

EXTERN_C BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytes, LPDWORD written,
                               LPOVERLAPPED overlapped) {
    if (written) *written = 0;
    std::shared_ptr<dvwin32::File> file = dvwin32::LookupFile(handle);
    if (!file) return FALSE;
    if (overlapped || (!buffer && bytes > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t done = 0;
    const bool complete = dvposix::WriteFull(file->Fd(), buffer, bytes, &done);
    if (written) *written = static_cast<DWORD>(done);
    return complete ? TRUE : dvwin32::FailWithErrno();
}

// Without `distanceHigh` the distance is a signed 32-bit value and the new position must fit
// in 32 bits; with it, the two halves form a signed 64-bit distance and the high half of the
// new position is written back.
EXTERN_C DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    std::shared_ptr<dvwin32::File> file = dvwin32::LookupFile(handle);
    if (!file) return INVALID_SET_FILE_POINTER;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t move = distanceHigh
        ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                               static_cast<uint32_t>(distance))
        : static_cast<int64_t>(distance);
    off_t base = whence == SEEK_SET ? 0 : ::lseek(file->Fd(), 0, whence);
    if (base < 0) {
        dvwin32::FailWithErrno();
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = static_cast<int64_t>(base) + move;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (!distanceHigh && target > static_cast<int64_t>(UINT32_MAX - 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (::lseek(file->Fd(), static_cast<off_t>(target), SEEK_SET) < 0) {
        dvwin32::FailWithErrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    // A position whose low half is 0xFFFFFFFF is told from a failure by this NO_ERROR.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(target);
}

EXTERN_C BOOL WINAPI FlushFileBuffers(HANDLE handle) {
    std::shared_ptr<dvwin32::File> file = dvwin32::LookupFile(handle);
    if (!file) return FALSE;
    return ::fsync(file->Fd()) == 0 ? TRUE : dvwin32::FailWithErrno();
}

// Only a regular file, or a symbolic link as the link itself, is deleted: a folder, a device,
// a pipe or a socket is refused with ERROR_ACCESS_DENIED and left as it was, as is a read-only
// file. A file that another handle holds without delete sharing gives ERROR_SHARING_VIOLATION;
// one whose every handle shares deletion keeps its name until the last of them closes, and
// refuses opens meanwhile.
EXTERN_C BOOL WINAPI DeleteFileA(LPCSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dvwin32::FileSharing& sharing = dvwin32::FileSharing::Instance();
    std::unique_lock<std::mutex> sharingLock = sharing.Lock();
    struct stat info;
    if (::lstat(path, &info) != 0) {
        SetLastError(dvwin32::LastErrorOfMissing(path));
        return FALSE;
    }
    const dvwin32::FileIdentity identity = dvwin32::FileIdentity::Of(info);
    if (S_ISREG(info.st_mode)) {
        if (dvwin32::IsReadOnly(info) || sharing.IsDeletePending(identity)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!sharing.AllOpensShareDelete(identity)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        if (sharing.IsOpen(identity)) {
            sharing.MarkDeletePending(identity, path);
            return TRUE;
        }
    } else if (!S_ISLNK(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path) != 0) {
        SetLastError(dvwin32::LastErrorOfMissing(path));
        return FALSE;
    }
    return TRUE;
}

// Moving needs delete access to the source, so its every handle must share deletion. A target
// that exists is replaced only with MOVEFILE_REPLACE_EXISTING, and never while it is open, a
// folder or read-only. Folders move as a whole; across file systems nothing is copied.
EXTERN_C BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
    if (!existing || !*existing || !target || !*target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dvwin32::FileSharing& sharing = dvwin32::FileSharing::Instance();
    std::unique_lock<std::mutex> sharingLock = sharing.Lock();
    struct stat source;
    if (::lstat(existing, &source) != 0) {
        SetLastError(dvwin32::LastErrorOfMissing(existing));
        return FALSE;
    }
    const dvwin32::FileIdentity sourceIdentity = dvwin32::FileIdentity::Of(source);
    if (sharing.IsDeletePending(sourceIdentity)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!sharing.AllOpensShareDelete(sourceIdentity)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    struct stat replaced;
    if (::lstat(target, &replaced) == 0 && !(dvwin32::FileIdentity::Of(replaced) == sourceIdentity)) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        const dvwin32::FileIdentity replacedIdentity = dvwin32::FileIdentity::Of(replaced);
        if (S_ISDIR(replaced.st_mode) || (S_ISREG(replaced.st_mode) && dvwin32::IsReadOnly(replaced)) ||
            sharing.IsOpen(replacedIdentity) || sharing.IsDeletePending(replacedIdentity)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (::rename(existing, target) != 0) {
        SetLastError(errno == EXDEV ? static_cast<DWORD>(ERROR_NOT_SAME_DEVICE)
                     : errno == ENOENT ? dvwin32::MissingFileError(target)
                                       : dvsupport::Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

EXTERN_C BOOL WINAPI MoveFileA(LPCSTR existing, LPCSTR target) { return MoveFileExA(existing, target, 0); }
