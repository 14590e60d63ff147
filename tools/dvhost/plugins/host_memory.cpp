/*
 * Allocates zeroed blocks and records each one's size by address, for lookup and for the final
 * release.
 */
#include "tools/dvhost/plugins/host_memory.h"

#include <cstdlib>

HostMemory::~HostMemory() {
    for (auto& block : blocks_) std::free(const_cast<void*>(block.first));
}

void* HostMemory::Alloc(int32_t bytes) {
    if (bytes < 0) return nullptr;
    // An empty request still gets an address of its own, though SizeOf reports 0 for it.
    void* block = std::calloc(1, bytes == 0 ? 1 : size_t(bytes));
    if (block) blocks_[block] = size_t(bytes);
    return block;
}

size_t HostMemory::SizeOf(const void* block) const {
    auto it = blocks_.find(block);
    return it == blocks_.end() ? 0 : it->second;
}
