#include "raw_file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "dvhost is built with 64-bit file offsets");

namespace {
constexpr size_t kWindowBytes = size_t(64) << 20;
}

RawFileReader::~RawFileReader() {
    Unmap();
    if (fd_ >= 0) close(fd_);
}

void RawFileReader::Unmap() {
    if (window_) munmap(window_, windowBytes_);
    window_ = nullptr;
    windowBytes_ = 0;
}

const uint8_t* RawFileReader::View(int64_t offset, size_t bytes) {
    if (fd_ < 0 || offset < 0 || int64_t(bytes) > size_ - offset) return nullptr;
    const bool inside = window_ && offset >= windowOffset_ &&
                        offset + int64_t(bytes) <= windowOffset_ + int64_t(windowBytes_);
    if (!inside) {
        Unmap();
        const int64_t page = sysconf(_SC_PAGESIZE);
        windowOffset_ = offset - offset % page;
        const int64_t wanted = std::max<int64_t>(int64_t(kWindowBytes), offset - windowOffset_ + int64_t(bytes));
        windowBytes_ = size_t(std::min<int64_t>(wanted, size_ - windowOffset_));
        // Populated up front: one call maps every page instead of a fault per few pages.
        void* p = mmap(nullptr, windowBytes_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, off_t(windowOffset_));
        if (p == MAP_FAILED) {
            windowBytes_ = 0;
            return nullptr;
        }
        window_ = p;
    }
    return static_cast<const uint8_t*>(window_) + (offset - windowOffset_);
}

bool RawFileReader::Open(const std::string& path, std::string* error) {
    path_ = path;
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = path + " is not a regular file";
        return false;
    }
    size_ = st.st_size;
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

int64_t RawFileReader::ReadAt(int64_t offset, void* buffer, size_t bytes) {
    auto* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = pread(fd_, p + done, bytes - done, off_t(offset + int64_t(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return int64_t(done);
}
