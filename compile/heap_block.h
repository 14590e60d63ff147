// A block of the process heap, zero-filled, freed when it goes (or earlier through Free).
#pragma once

#include <windows.h>

#include <cstddef>

class HeapBlock {
public:
    explicit HeapBlock(size_t bytes)
        : data_(static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes))) {}
    ~HeapBlock() { Free(); }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;

    BYTE* Data() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    void Free() {
        if (data_) {
            HeapFree(GetProcessHeap(), 0, data_);
            data_ = nullptr;
        }
    }

private:
    BYTE* data_;
};
