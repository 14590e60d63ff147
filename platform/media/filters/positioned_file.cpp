#include "platform/media/filters/positioned_file.h"
#include "common/posix_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dvmedia {

int PositionedFile::CreateTruncated(const std::string& path) {
    return Open(path, O_RDWR | O_CREAT | O_TRUNC);
}

int PositionedFile::OpenForUpdate(const std::string& path) {
    return Open(path, O_RDWR | O_CREAT);
}

int PositionedFile::Open(const std::string& path, int flags) {
    if (path.empty()) return -ENOENT;
    if (const int r = Close(); r < 0) return r;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_LARGEFILE, 0666);
    if (fd < 0) return -errno;
    fd_ = fd;
    return 0;
}

int PositionedFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (fd_ < 0) return -EBADF;
    // A device that takes nothing more is full: -ENOSPC.
    return dvposix::WriteFullAt(fd_, data, size, offset) ? 0 : -errno;
}

long long PositionedFile::ReadAt(uint64_t offset, void* data, size_t size) const {
    if (fd_ < 0) return -EBADF;
    const ssize_t n = dvposix::RetryOnInterrupt([&] { return ::pread(fd_, data, size, static_cast<off_t>(offset)); });
    return n >= 0 ? n : -errno;
}

long long PositionedFile::Size() const {
    if (fd_ < 0) return -EBADF;
    struct stat64 st;
    if (::fstat64(fd_, &st) != 0) return -errno;
    return st.st_size;
}

int PositionedFile::Truncate(uint64_t size) {
    if (fd_ < 0) return -EBADF;
    return ::ftruncate64(fd_, static_cast<off64_t>(size)) == 0 ? 0 : -errno;
}

int PositionedFile::Close() {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : -errno;
}

}  // namespace dvmedia
