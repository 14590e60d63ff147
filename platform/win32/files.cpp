// Files over POSIX descriptors. Share modes have no Linux counterpart and are accepted as
// given; overlapped (asynchronous) I/O is not offered.
// 64-bit offsets even in the i386 build: DV files pass 4 GiB.
#define _FILE_OFFSET_BITS 64

#include "win32/errno_map.h"
#include "win32/kernel_object.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dv {
namespace {

class File : public KernelObject {
public:
    explicit File(int fd) : m_fd(fd) {}
    ~File() override { ::close(m_fd); }
    int Fd() const { return m_fd; }

private:
    const int m_fd;
};

std::shared_ptr<File> LookupFile(HANDLE handle) {
    std::shared_ptr<File> file = HandleTable::Instance().LookupAs<File>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

BOOL FailWithErrno() {
    SetLastError(Win32ErrorFromErrno(errno));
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

}  // namespace
}  // namespace dv

EXTERN_C HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES,
                                   DWORD disposition, DWORD, HANDLE) {
    int disposal = dv::DispositionFlags(disposition);
    if (!path || !*path || disposal < 0 ||
        (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    struct stat before;
    bool existed = ::stat(path, &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);  // directories open only with backup semantics
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(path, dv::AccessFlags(access) | disposal | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? dv::MissingFileError(path) : dv::Win32ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = dv::HandleTable::Instance().Insert(std::make_shared<dv::File>(fd));
    // Opening an existing file where creation was allowed reports it, yet succeeds.
    bool mayCreate = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(mayCreate && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

EXTERN_C BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes, LPDWORD read,
                              LPOVERLAPPED overlapped) {
    if (read) *read = 0;
    std::shared_ptr<dv::File> file = dv::LookupFile(handle);
    if (!file) return FALSE;
    if (overlapped || (!buffer && bytes > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    while (done < bytes) {
        ssize_t n = ::read(file->Fd(), static_cast<char*>(buffer) + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return dv::FailWithErrno();
        if (n == 0) break;  // end of file: success with fewer bytes
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

EXTERN_C BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytes, LPDWORD written,
                               LPOVERLAPPED overlapped) {
    if (written) *written = 0;
    std::shared_ptr<dv::File> file = dv::LookupFile(handle);
    if (!file) return FALSE;
    if (overlapped || (!buffer && bytes > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    while (done < bytes) {
        ssize_t n = ::write(file->Fd(), static_cast<const char*>(buffer) + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (written) *written = done;
            if (n == 0) errno = ENOSPC;
            return dv::FailWithErrno();
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

// Without `distanceHigh` the distance is a signed 32-bit value and the new position must fit
// in 32 bits; with it, the two halves form a signed 64-bit distance and the high half of the
// new position is written back.
EXTERN_C DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    std::shared_ptr<dv::File> file = dv::LookupFile(handle);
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
        dv::FailWithErrno();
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
        dv::FailWithErrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    // A position whose low half is 0xFFFFFFFF is told from a failure by this NO_ERROR.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(target);
}

EXTERN_C BOOL WINAPI FlushFileBuffers(HANDLE handle) {
    std::shared_ptr<dv::File> file = dv::LookupFile(handle);
    if (!file) return FALSE;
    return ::fsync(file->Fd()) == 0 ? TRUE : dv::FailWithErrno();
}

EXTERN_C BOOL WINAPI DeleteFileA(LPCSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat info;
    if (::lstat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path) != 0) {
        SetLastError(errno == ENOENT ? dv::MissingFileError(path) : dv::Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}
