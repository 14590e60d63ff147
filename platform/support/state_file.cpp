#include "platform/support/state_file.h"

#include "common/posix_io.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dvsupport {
namespace {

// As many links as the kernel follows in one lookup before it answers ELOOP.
constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

const char* FileKindInWords(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

bool ResolveStateFile(const std::string& path, std::string* target, std::string* why) {
    std::string at = path;
    for (int links = 0;; ++links) {
        struct stat info;
        if (::lstat(at.c_str(), &info) != 0) {
            if (errno == ENOENT) break;  // a new name: the write creates it
            *why = std::string("it cannot be looked at: ") + std::strerror(errno);
            return false;
        }
        if (S_ISREG(info.st_mode)) break;
        if (!S_ISLNK(info.st_mode)) {
            *why = std::string("it is ") + FileKindInWords(info.st_mode) +
                   ", and only a regular file or a new name can hold the state";
            return false;
        }
        if (links == kMaxLinks) {
            *why = "its symbolic links lead round in a loop";
            return false;
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), link, sizeof link - 1);
        if (length < 0) {
            *why = std::string("its symbolic link cannot be read: ") + std::strerror(errno);
            return false;
        }
        link[length] = 0;
        // A relative link is relative to the folder that holds it.
        at = link[0] == '/' ? std::string(link) : FolderOf(at) + "/" + link;
    }
    *target = at;
    return true;
}

StateFileLock::StateFileLock(const std::string& target) : path_(target + ".lock") {
    // Non-blocking open: a FIFO put in the lock's place must not hang the caller.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        errno_ = errno;
        return;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        errno_ = EINVAL;
        ::close(fd);
        return;
    }
    if (dvposix::RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX); }) != 0) {
        errno_ = errno;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

StateFileLock::~StateFileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace dvsupport
