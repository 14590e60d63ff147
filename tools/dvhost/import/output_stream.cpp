/*
 * Writes bytes to a file or to standard output and remembers the first system error, which Failure
 * puts into words. Write appends and counts bytes, while WriteAt and Truncate work just on regular
 * files. A caller should close the stream before trusting Failure, as closing can add an error.
 */
#include "tools/dvhost/import/output_stream.h"

#include "common/posix_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

OutputStream::~OutputStream() { Close(); }

bool OutputStream::Open(const std::string& path) {
    if (IsStandardOutput(path)) {
        name_ = "standard output";
        // owned_ stays false, so Close leaves the process's standard output open.
        fd_ = STDOUT_FILENO;
        // A reader that goes away (`| head -c`) is a failed write with a reason, not a silent
        // death by SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
    } else {
        name_ = path;
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            opening_ = true;
            Fail(errno);
            return false;
        }
        owned_ = true;
    }
    struct stat info;
    // Standard output redirected to a regular file passes this test too; a pipe does not.
    seekable_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::lseek(fd_, 0, SEEK_CUR) >= 0;
    return true;
}

// Refuses to go on after an error, so no later data lands behind a gap.
bool OutputStream::Write(const void* data, size_t count) {
    if (fd_ < 0 || errno_ != 0) return false;
    size_t written = 0;
    const bool whole = dvposix::WriteFull(fd_, data, count, &written);
    // Counted even when the write fails partway.
    bytes_ += int64_t(written);
    if (!whole) Fail(errno);
    return whole;
}

// Leaves bytes_ alone. Refusing an output that can't seek is not recorded as a failure.
bool OutputStream::WriteAt(const void* data, size_t count, int64_t offset) {
    if (fd_ < 0 || !seekable_) return false;
    if (!dvposix::WriteFullAt(fd_, data, count, uint64_t(offset))) {
        Fail(errno);
        return false;
    }
    return true;
}

bool OutputStream::Truncate(int64_t bytes) {
    if (fd_ < 0 || !seekable_) return false;
    if (::ftruncate(fd_, off_t(bytes)) != 0) {
        Fail(errno);
        return false;
    }
    bytes_ = bytes;
    return true;
}

// May be called repeatedly; later calls return the same verdict.
bool OutputStream::Close() {
    if (fd_ < 0) return errno_ == 0;
    if (owned_ && ::close(fd_) != 0) Fail(errno);
    fd_ = -1;
    owned_ = false;
    return errno_ == 0;
}

// Keeps the first error, since later ones are often just its consequences.
void OutputStream::Fail(int error) {
    if (errno_ == 0) errno_ = error;
}

std::string OutputStream::Failure() const {
    if (errno_ == 0) return std::string();
    return (opening_ ? "cannot create " : "cannot write ") + name_ + ": " + std::strerror(errno_);
}
