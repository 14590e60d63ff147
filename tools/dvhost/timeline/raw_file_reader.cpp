#include "tools/dvhost/timeline/raw_file_reader.h"

#include "tools/dvhost/export/export_session.h"
#include "common/posix_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

static_assert(sizeof(off_t) == 8, "dvhost is built with 64-bit file offsets");

namespace {

// At most IOV_MAX buffers go to one call; a frame is 480 rows.
constexpr int kMaxBuffersPerCall = 1024;

// Stop signals may land on any of the process's threads, so a read blocked on a quiet stream
// is not interrupted by them: it waits on the stream and on the export's wake-up together, and
// looks at the cancel (or an export that no longer wants the input) when either stirs. The
// slice is a second line only, for a wake-up that could not be written.
constexpr int kStreamWaitSliceMs = 1000;

// False when a cancel came first.
bool WaitReadable(int fd) {
    for (;;) {
        if (ExportReadsAbandoned()) return false;
        pollfd p[2] = {{fd, POLLIN, 0}, {ExportReadWakeFd(), POLLIN, 0}};
        const int n = poll(p, p[1].fd >= 0 ? 2 : 1, kStreamWaitSliceMs);
        if (n < 0 && errno != EINTR) return true;  // the read will report it
        if (n <= 0) continue;
        if (p[0].revents != 0) return !ExportReadsAbandoned();  // data, the end, or an error
        // A wake-up for a read that is still wanted (one before this export's): used up.
        if (!ExportReadsAbandoned()) {
            char sink[64];
            while (read(p[1].fd, sink, sizeof sink) > 0) {
            }
        }
    }
}

}  // namespace

RawFileReader::~RawFileReader() {
    if (ownsFd_) close(fd_);
}

bool RawFileReader::Open(const std::string& path, std::string* error) {
    path_ = path;
    if (path == "-") {
        fd_ = STDIN_FILENO;
        path_ = "standard input";
    } else {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            *error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        ownsFd_ = true;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        *error = "cannot look at " + path_ + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        size_ = st.st_size;
        // The kernel reads ahead of the export; the pages stay the page cache's, not ours.
        posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
        seekable_ = false;
        size_ = -1;
    } else {
        *error = path_ + " is neither a regular file nor a pipe";
        return false;
    }
    return true;
}

int64_t RawFileReader::Skip(int64_t bytes) {
    std::vector<uint8_t> sink(size_t(std::min<int64_t>(bytes, int64_t(1) << 20)));
    int64_t skipped = 0;
    while (skipped < bytes) {
        const size_t want = size_t(std::min<int64_t>(bytes - skipped, int64_t(sink.size())));
        if (!WaitReadable(fd_)) {
            error_ = "reading " + path_ + " was cancelled";
            return -1;
        }
        const ssize_t n = dvposix::RetryOnInterrupt([&] { return read(fd_, sink.data(), want); });
        if (n < 0) {
            error_ = "cannot read " + path_ + ": " + std::strerror(errno);
            return -1;
        }
        if (n == 0) break;
        skipped += n;
        position_ += n;
    }
    return skipped;
}

int RawFileReader::HasBytesAt(int64_t offset) {
    if (seekable_) return offset < size_ ? 1 : 0;
    if (holding_) return offset == position_ - 1 ? 1 : -1;
    uint8_t byte = 0;
    const int64_t got = ReadAt(offset, &byte, 1);
    if (got <= 0) return int(got);
    held_ = byte;
    holding_ = true;
    return 1;
}

int64_t RawFileReader::ReadAt(int64_t offset, const iovec* buffers, int count) {
    if (fd_ < 0 || offset < 0) return -1;
    std::vector<iovec> rest(buffers, buffers + count);
    size_t first = 0;
    int64_t done = 0;
    if (holding_) {
        holding_ = false;
        if (offset != position_ - 1) {
            error_ = "cannot go back in " + path_ + ": it is read front to back";
            return -1;
        }
        while (first < rest.size() && rest[first].iov_len == 0) ++first;
        if (first == rest.size()) return 0;
        *static_cast<uint8_t*>(rest[first].iov_base) = held_;
        rest[first].iov_base = static_cast<uint8_t*>(rest[first].iov_base) + 1;
        rest[first].iov_len -= 1;
        done = 1;
    } else if (!seekable_) {
        if (offset < position_) {
            error_ = "cannot go back in " + path_ + ": it is read front to back";
            return -1;
        }
        const int64_t gap = offset - position_;
        const int64_t skipped = gap > 0 ? Skip(gap) : 0;
        if (skipped < 0) return -1;
        if (skipped < gap) return 0;
    }
    // The remaining buffers advance in place as short reads come (pipes give at most a few
    // pages per call).
    while (first < rest.size()) {
        const int n = int(std::min<size_t>(rest.size() - first, kMaxBuffersPerCall));
        if (!seekable_ && !WaitReadable(fd_)) {
            error_ = "reading " + path_ + " was cancelled";
            return -1;
        }
        const ssize_t got = dvposix::RetryOnInterrupt([&] {
            return seekable_ ? preadv(fd_, &rest[first], n, off_t(offset + done)) : readv(fd_, &rest[first], n);
        });
        if (got < 0) {
            error_ = "cannot read " + path_ + ": " + std::strerror(errno);
            return -1;
        }
        if (got == 0) break;
        done += got;
        if (!seekable_) position_ += got;
        size_t left = size_t(got);
        while (first < rest.size() && left >= rest[first].iov_len) {
            left -= rest[first].iov_len;
            ++first;
        }
        if (left > 0) {
            rest[first].iov_base = static_cast<uint8_t*>(rest[first].iov_base) + left;
            rest[first].iov_len -= left;
        }
    }
    return done;
}

int64_t RawFileReader::ReadAt(int64_t offset, void* buffer, size_t bytes) {
    const iovec one = {buffer, bytes};
    return ReadAt(offset, &one, 1);
}
