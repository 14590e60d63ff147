#include "platform/win32/file_sharing.h"

#include <map>
#include <unistd.h>
#include <vector>

namespace dvwin32 {
namespace {

// Windows' value of the standard DELETE right; GENERIC_ALL asks for every kind.
constexpr DWORD kDeleteRight = 0x00010000u;
constexpr DWORD kGenericAll = 0x10000000u;

struct OpenRecord {
    uint64_t token;
    unsigned access;
    unsigned shared;
};

struct FileEntry {
    std::vector<OpenRecord> opens;
    bool deletePending = false;
    std::string pendingPath;
};

struct SharingState {
    std::mutex lock;
    std::map<FileIdentity, FileEntry> files;
    uint64_t nextToken = 1;
};

SharingState& State() {
    static SharingState* state = new SharingState;  // outlives handles closed at exit
    return *state;
}

const FileEntry* Find(const FileIdentity& file) {
    auto& files = State().files;
    auto it = files.find(file);
    return it == files.end() ? nullptr : &it->second;
}

}  // namespace

unsigned SharedKinds(DWORD share) {
    unsigned kinds = 0;
    if (share & FILE_SHARE_READ) kinds |= kReadAccess;
    if (share & FILE_SHARE_WRITE) kinds |= kWriteAccess;
    if (share & FILE_SHARE_DELETE) kinds |= kDeleteAccess;
    return kinds;
}

unsigned AccessKinds(DWORD desiredAccess) {
    if (desiredAccess & kGenericAll) return kReadAccess | kWriteAccess | kDeleteAccess;
    unsigned kinds = 0;
    if (desiredAccess & GENERIC_READ) kinds |= kReadAccess;
    if (desiredAccess & GENERIC_WRITE) kinds |= kWriteAccess;
    if (desiredAccess & kDeleteRight) kinds |= kDeleteAccess;
    return kinds;
}

FileSharing& FileSharing::Instance() {
    static FileSharing sharing;
    return sharing;
}

std::unique_lock<std::mutex> FileSharing::Lock() { return std::unique_lock<std::mutex>(State().lock); }

DWORD FileSharing::CheckOpen(const FileIdentity& file, unsigned access, unsigned shared) const {
    const FileEntry* entry = Find(file);
    if (!entry) return ERROR_SUCCESS;
    if (entry->deletePending) return ERROR_ACCESS_DENIED;
    if (access == 0) return ERROR_SUCCESS;
    for (const OpenRecord& open : entry->opens) {
        if (open.access == 0) continue;
        // Each side must grant every kind of access the other one holds.
        if ((access & ~open.shared) != 0 || (open.access & ~shared) != 0) return ERROR_SHARING_VIOLATION;
    }
    return ERROR_SUCCESS;
}

uint64_t FileSharing::Open(const FileIdentity& file, unsigned access, unsigned shared) {
    SharingState& state = State();
    const uint64_t token = state.nextToken++;
    state.files[file].opens.push_back({token, access, shared});
    return token;
}

void FileSharing::Close(const FileIdentity& file, uint64_t token) {
    SharingState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.files.find(file);
    if (it == state.files.end()) return;
    std::vector<OpenRecord>& opens = it->second.opens;
    for (auto open = opens.begin(); open != opens.end(); ++open) {
        if (open->token == token) {
            opens.erase(open);
            break;
        }
    }
    if (!opens.empty()) return;
    if (it->second.deletePending) {
        // Only if the name still leads to this file: never another file that took the name.
        struct stat info;
        const std::string& path = it->second.pendingPath;
        if (::lstat(path.c_str(), &info) == 0 && FileIdentity::Of(info) == file) ::unlink(path.c_str());
    }
    state.files.erase(it);
}

bool FileSharing::IsOpen(const FileIdentity& file) const {
    const FileEntry* entry = Find(file);
    return entry && !entry->opens.empty();
}

bool FileSharing::IsDeletePending(const FileIdentity& file) const {
    const FileEntry* entry = Find(file);
    return entry && entry->deletePending;
}

bool FileSharing::AllOpensShareDelete(const FileIdentity& file) const {
    const FileEntry* entry = Find(file);
    if (!entry) return true;
    for (const OpenRecord& open : entry->opens) {
        if (open.access != 0 && !(open.shared & kDeleteAccess)) return false;
    }
    return true;
}

void FileSharing::MarkDeletePending(const FileIdentity& file, const std::string& path) {
    FileEntry& entry = State().files[file];
    entry.deletePending = true;
    entry.pendingPath = path;
}

}  // namespace dvwin32
