// A file read with positioned reads, for the raw picture and sound inputs (64-bit offsets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class RawFileReader {
public:
    RawFileReader() = default;
    ~RawFileReader();
    RawFileReader(const RawFileReader&) = delete;
    RawFileReader& operator=(const RawFileReader&) = delete;

    bool Open(const std::string& path, std::string* error);
    int64_t Size() const { return size_; }
    // Reads up to `bytes` at `offset`; the count read (short only at the end of the file), or
    // -1 on a read error.
    int64_t ReadAt(int64_t offset, void* buffer, size_t bytes);
    // The `bytes` at `offset`, which must lie inside the file, read in place through a mapped
    // window of the file (no copy out of the page cache); null when the file cannot be mapped.
    // Valid until the next View or the reader's end.
    const uint8_t* View(int64_t offset, size_t bytes);
    const std::string& Path() const { return path_; }

private:
    void Unmap();

    int fd_ = -1;
    int64_t size_ = 0;
    std::string path_;
    // A window of a few frames: the whole file may not fit a 32-bit address space.
    void* window_ = nullptr;
    int64_t windowOffset_ = 0;
    size_t windowBytes_ = 0;
};
