#include "tools/dvhost/export/staged_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/dvhost/export/output_target.h"

namespace {

constexpr char kPartialSuffix[] = ".dvhost-partial";
constexpr char kLockSuffix[] = ".dvhost-lock";
// A lock file removed by its holder between our open and our lock is opened again.
constexpr int kLockAttempts = 5;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file's bytes reach the disk before its name does, so a crash after the rename cannot
// leave an empty file where the earlier one was.
int SyncFile(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int rc = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return rc;
}

// The replacing file keeps the owner and group of the one it replaces where this process may
// give them (root may; a user may give a group of their own); otherwise it keeps its own.
void KeepOwnership(const std::string& path, uid_t owner, gid_t group) {
    if (chown(path.c_str(), owner, group) == 0) return;
    if (chown(path.c_str(), uid_t(-1), group) == 0) return;
}

}  // namespace

std::string OutputErrnoText(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "read-only file system";
    case ENOENT:
    case ENOTDIR: return "no such folder";
    case ENOSPC:
    case EDQUOT: return "no space left on the disk";
    case EFBIG: return "the file is larger than this process may write";
    case ENAMETOOLONG: return "the name is too long";
    default: return std::strerror(error);
    }
}

StagedOutput::~StagedOutput() {
    Discard();
    if (lockFd_ >= 0) {
        // Removed while still held: an export that opened this lock file finds it gone once
        // it holds it, and opens the next one.
        unlink(lock_.c_str());
        close(lockFd_);
    }
}

bool StagedOutput::Open(const std::string& output, std::string* error) {
    OutputTarget target;
    if (!ResolveOutputTarget(output, &target, error)) return false;
    target_ = target.path;
    hadEarlier_ = target.exists;
    partial_ = target_ + kPartialSuffix;
    lock_ = target_ + kLockSuffix;
    return TakeLock(output, error) && ClearLeftPartial(error);
}

bool StagedOutput::TakeLock(const std::string& output, std::string* error) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int fd = open(lock_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            // The first thing the export creates in the output's folder.
            *error = "cannot create " + output + ": " + OutputErrnoText(errno);
            return false;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int cause = errno;
            close(fd);
            *error = cause == EWOULDBLOCK ? "another export is writing " + output + " (it holds " + lock_ +
                                                "); wait for it to end, or choose another name"
                                          : "cannot lock " + lock_ + ": " + std::strerror(cause);
            return false;
        }
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(lock_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            // An export's lock is empty; a file with bytes in it is someone's, and stays.
            if (held.st_size != 0 || !S_ISREG(held.st_mode)) {
                close(fd);
                *error = "the export locks " + output + " with " + lock_ +
                         ", which is a file of other use; move it away";
                return false;
            }
            lockFd_ = fd;
            return true;
        }
        close(fd);
    }
    *error = "cannot lock " + lock_ + ": other exports keep replacing it";
    return false;
}

bool StagedOutput::ClearLeftPartial(std::string* error) {
    struct stat info;
    if (lstat(partial_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            *error = "the export writes " + partial_ + " first, and that is a folder; move it away";
            return false;
        }
        // Only an export that held the lock writes this name, and none does now: what is
        // there is what a killed one left.
        if (unlink(partial_.c_str()) != 0) {
            *error = "cannot remove the unfinished " + partial_ + ": " + OutputErrnoText(errno);
            return false;
        }
    }
    staged_ = true;
    return true;
}

bool StagedOutput::Commit(std::string* error) {
    struct stat written;
    if (stat(partial_.c_str(), &written) != 0) {
        *error = "the written file " + partial_ + " is gone: " + std::strerror(errno);
        return false;
    }
    OutputTarget now;
    std::string ignored;
    if (ResolveOutputTarget(target_, &now, &ignored) && now.exists) {
        KeepOwnership(partial_, now.owner, now.group);
        if (chmod(partial_.c_str(), now.mode) != 0) {
            *error =
                "cannot give " + partial_ + " the permissions of " + target_ + ": " + OutputErrnoText(errno);
            return false;
        }
    }
    int cause = SyncFile(partial_, O_RDONLY);
    if (cause != 0) {
        *error = "cannot write " + partial_ + " to the disk: " + OutputErrnoText(cause);
        return false;
    }
    if (rename(partial_.c_str(), target_.c_str()) != 0) {
        *error = "cannot replace " + target_ + " with " + partial_ + ": " + OutputErrnoText(errno);
        return false;
    }
    staged_ = false;
    // The rename itself survives a crash once the folder is on the disk; the file is whole either way.
    SyncFile(FolderOf(target_), O_RDONLY | O_DIRECTORY);
    return true;
}

void StagedOutput::Discard() {
    if (!staged_) return;
    unlink(partial_.c_str());
    staged_ = false;
}
