// Where an import output goes: a file, or standard output for the name "-", so that frames and
// sound can be piped straight into another program. Counts the bytes that really left, and
// keeps the system's reason when a write fails (a full disk, a file size limit, a closed pipe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OutputStream {
public:
    OutputStream() = default;
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    static bool IsStandardOutput(const std::string& path) { return path == "-"; }

    // False with Failure() set when the file cannot be created.
    bool Open(const std::string& path);
    // Writes all of it or fails; after a failure every write fails at once.
    bool Write(const void* data, size_t count);
    // Writes at `offset` of a file that can seek (a WAV header's sizes); no effect on Bytes().
    bool WriteAt(const void* data, size_t count, int64_t offset);
    // Cuts a seekable file to `bytes`.
    bool Truncate(int64_t bytes);
    // Closes a file (not standard output); false when the close reports a failed write.
    bool Close();

    bool Ok() const { return errno_ == 0; }
    bool Seekable() const { return seekable_; }
    int64_t Bytes() const { return bytes_; }
    // "standard output" or the path, for messages.
    const std::string& Name() const { return name_; }
    // "cannot write NAME: <the system's reason>", or empty.
    std::string Failure() const;

private:
    void Fail(int error);

    int fd_ = -1;
    bool owned_ = false;
    bool seekable_ = false;
    int64_t bytes_ = 0;
    int errno_ = 0;
    bool opening_ = false;  // the failure came from creating the file
    std::string name_;
};
