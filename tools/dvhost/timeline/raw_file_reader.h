// A raw input for the picture and sound sources: a regular file, read with positioned reads
// (64-bit offsets), or a stream (a pipe, a FIFO, "-" for standard input) read front to back.
// Reads scatter straight into the caller's buffers, so the input's bytes pass through no
// mapping or staging copy and only the caller's buffers count towards resident memory.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

class RawFileReader {
public:
    RawFileReader() = default;
    ~RawFileReader();
    RawFileReader(const RawFileReader&) = delete;
    RawFileReader& operator=(const RawFileReader&) = delete;

    // "-" is standard input.
    bool Open(const std::string& path, std::string* error);
    // False for a pipe, FIFO or other stream: its length is found by reading it to the end.
    bool Seekable() const { return seekable_; }
    // The file's length; -1 for a stream.
    int64_t Size() const { return size_; }
    // Fills the `count` buffers in order from `offset`; the bytes read (short only at the end
    // of the input), or -1 on a read error. A stream is read forwards only: the bytes before
    // `offset` are skipped, and an offset already passed is a read error.
    int64_t ReadAt(int64_t offset, const iovec* buffers, int count);
    int64_t ReadAt(int64_t offset, void* buffer, size_t bytes);
    // For a stream: whether any byte follows `offset`, found by reading up to it and one byte
    // on, which the next ReadAt gives back. -1 on a read error. A file answers from its size.
    int HasBytesAt(int64_t offset);
    const std::string& Path() const { return path_; }
    // Why the last ReadAt answered -1.
    const std::string& Error() const { return error_; }

private:
    int64_t Skip(int64_t bytes);

    int fd_ = -1;
    bool ownsFd_ = false;
    bool seekable_ = true;
    int64_t size_ = 0;
    int64_t position_ = 0;  // a stream's read position, past any byte held back
    bool holding_ = false;  // a byte read by HasBytesAt, at position_ - 1
    uint8_t held_ = 0;
    std::string path_;
    std::string error_;
};
