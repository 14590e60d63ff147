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
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    int64_t size_ = 0;
    std::string path_;
};
