// Share modes within the process: every file handle that CreateFileA hands out is listed here
// with the access it was opened for and the sharing it grants, so that a later open, delete or
// move of the same file is refused as Windows refuses it. Files are told apart by device and
// inode, so two spellings of one path, or two hard links, are one file.
//
// Thread-safe; callers take Lock() around a check and the change it permits, so that no other
// thread of the process slips between them. Other processes are not seen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace dvwin32 {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity Of(const struct stat& info) { return {info.st_dev, info.st_ino}; }
    bool operator<(const FileIdentity& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// The kinds of access that sharing governs; an open with none of them (attributes only)
// neither checks nor constrains others.
enum FileAccessKind : unsigned { kReadAccess = 1, kWriteAccess = 2, kDeleteAccess = 4 };

// FILE_SHARE_* bits as access kinds, to compare with FileAccessKind.
unsigned SharedKinds(DWORD share);
// The access kinds of a CreateFileA desired-access mask.
unsigned AccessKinds(DWORD desiredAccess);

class FileSharing {
public:
    static FileSharing& Instance();

    std::unique_lock<std::mutex> Lock();

    // With the lock held. ERROR_SUCCESS, ERROR_ACCESS_DENIED for a file waiting to be deleted,
    // or ERROR_SHARING_VIOLATION when this open and one already made exclude each other.
    DWORD CheckOpen(const FileIdentity& file, unsigned access, unsigned shared) const;
    // Lists an open; the token names it for Close.
    uint64_t Open(const FileIdentity& file, unsigned access, unsigned shared);
    // Takes the lock itself. The last close of a file whose deletion is pending removes its name.
    void Close(const FileIdentity& file, uint64_t token);

    bool IsOpen(const FileIdentity& file) const;
    bool IsDeletePending(const FileIdentity& file) const;
    // True when every open of the file shares delete access (also when there is none).
    bool AllOpensShareDelete(const FileIdentity& file) const;
    // The file goes when its last handle closes; until then its name stays and refuses opens.
    void MarkDeletePending(const FileIdentity& file, const std::string& path);
};

}  // namespace dvwin32
