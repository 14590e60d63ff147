// The process heap: the C library's allocator. There is one heap, so every heap handle other
// than null means it.
#include <windows.h>

#include <cstdlib>

namespace {
// A recognisable non-null value; the handle is never dereferenced.
HANDLE const kProcessHeap = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x00150000));
}

EXTERN_C HANDLE WINAPI GetProcessHeap(void) { return kProcessHeap; }

EXTERN_C LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A zero-byte block is still a distinct, freeable block on Windows.
    size_t size = bytes ? bytes : 1;
    void* block = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size) : std::malloc(size);
    if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

EXTERN_C BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID block) {
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::free(block);  // a null block is allowed and does nothing
    return TRUE;
}
