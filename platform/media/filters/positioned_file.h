// PositionedFile: the file writer's output file, written with pwrite at explicit offsets so
// that header rewrites and out-of-order writes need no shared file position.
// Not locked: the file writer serialises its callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dvmedia {

class PositionedFile {
public:
    PositionedFile() = default;
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;
    ~PositionedFile() { Close(); }

    // Creates the file, or empties an existing one. 0, or a negative errno; on failure
    // nothing at `path` has changed (the truncation is part of the open that failed).
    int CreateTruncated(const std::string& path);
    // Opens an existing file (or creates a missing one) for update, keeping its contents.
    int OpenForUpdate(const std::string& path);

    bool IsOpen() const { return fd_ >= 0; }
    // Writes all of `size` bytes at `offset`. 0, or a negative errno (ENOSPC, EFBIG, EIO...).
    int WriteAt(uint64_t offset, const void* data, size_t size);
    // Reads up to `size` bytes at `offset`; the count read, or a negative errno.
    long long ReadAt(uint64_t offset, void* data, size_t size) const;
    // Current length of the file, or a negative errno.
    long long Size() const;
    int Truncate(uint64_t size);
    // Closes the file. 0, or the deferred write error close() reports (network file systems
    // report some write failures only here). Closing a closed file returns 0.
    int Close();

private:
    int Open(const std::string& path, int flags);

    int fd_ = -1;
};

}  // namespace dvmedia
