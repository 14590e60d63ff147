// The export's output as the host writes it. The compiler deletes the path it is given and
// writes it afresh, so it is never given the output itself: it writes "NAME.dvhost-partial"
// beside it, and only a file known to be complete replaces the output, by a rename within the
// folder (atomic). Until then the earlier file at the output path keeps every byte, whatever
// ends the export: a refusal, a full disk, a kill. The partial name says what it holds; one
// left by a killed export is removed by the next export to that path.
//
// A second export to the same path would delete the first's partial file and race it for the
// rename, so each holds "NAME.dvhost-lock" beside the output (flock, released by the kernel
// when a process dies) from the start to the end, and a second is refused while the first runs.
//
// A symbolic link as the output is followed: the file it names is replaced and the link stays.
#pragma once

#include <string>

class StagedOutput {
public:
    StagedOutput() = default;
    // An uncommitted partial file is removed, and the lock released.
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Finds where the file lands, takes the lock and clears a partial file left behind. False
    // with `error` set (naming the output and the cause) when the export may not write there.
    bool Open(const std::string& output, std::string* error);

    // The name the compiler writes.
    const std::string& PartialPath() const { return partial_; }
    // Whether a file was at the output path when the export began (it is there until Commit).
    bool HadEarlierFile() const { return hadEarlier_; }

    // Replaces the output with the partial file: the earlier file's permissions, the bytes on
    // the disk, then the rename. False with `error` set; the earlier file is then untouched.
    bool Commit(std::string* error);
    // Removes the partial file.
    void Discard();

    // For a process that must end at once (from a signal handler): the partial file's and the
    // lock's names, as C strings that stay valid while this object lives.
    const char* PartialCString() const { return partial_.c_str(); }
    const char* LockCString() const { return lock_.c_str(); }

private:
    bool TakeLock(const std::string& output, std::string* error);
    bool ClearLeftPartial(std::string* error);

    std::string target_;  // the regular file the export replaces (a link's target)
    std::string partial_;
    std::string lock_;
    int lockFd_ = -1;
    bool hadEarlier_ = false;
    bool staged_ = false;  // the partial file may exist and is ours
};

// The system's cause for a failed call on the output, in the words dvhost uses for the
// platform's errors ("permission denied", "no such folder", "read-only file system").
std::string OutputErrnoText(int error);
