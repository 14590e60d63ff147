// The host's memory for plug-in blocks (allocBlock): zero-filled, owned by the host and all
// freed when the HostMemory goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class HostMemory {
public:
    HostMemory() = default;
    ~HostMemory();
    HostMemory(const HostMemory&) = delete;
    HostMemory& operator=(const HostMemory&) = delete;

    // Null for a negative size or when there is no memory.
    void* Alloc(int32_t bytes);
    // The size of a block from Alloc, 0 for any other address.
    size_t SizeOf(const void* block) const;
    size_t BlockCount() const { return blocks_.size(); }

private:
    std::map<const void*, size_t> blocks_;
};
