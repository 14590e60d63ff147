// Files of state that several processes share (the registry, a simulated deck's tape): where
// a name really leads, whether it is a file the platform may read and replace, and the lock
// that makes one process's read-modify-write whole with respect to every other process's.
#pragma once

#include <sys/types.h>

#include <string>

namespace dvsupport {

// What a file system object is, in words: "a FIFO (named pipe)", "a folder", ...
const char* FileKindInWords(mode_t mode);

// Follows `path` through symbolic links to the name a write must replace, so that a link
// keeps pointing at the state rather than being replaced by a copy of it. The result is a
// regular file or a name not yet in use. False, with the reason in words, for anything else
// (a FIFO would block its reader, a folder cannot be replaced) and for a loop of links.
bool ResolveStateFile(const std::string& path, std::string* target, std::string* why);

// An exclusive lock on TARGET.lock, beside the state, for one read-modify-write. The lock file
// is never replaced or removed, so every process locks the same file; the state itself is
// replaced by rename and cannot carry the lock. Closing the descriptor releases it, also when
// a process dies.
class StateFileLock {
public:
    explicit StateFileLock(const std::string& target);
    ~StateFileLock();
    StateFileLock(const StateFileLock&) = delete;
    StateFileLock& operator=(const StateFileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    int Errno() const { return errno_; }  // why it is not held
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    int errno_ = 0;
};

}  // namespace dvsupport
