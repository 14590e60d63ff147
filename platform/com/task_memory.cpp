// The COM task allocator: the C library's heap.
#include <objbase.h>

#include <cstdlib>

// A zero-byte request still returns a distinct block, as on Windows.
EXTERN_C LPVOID STDAPICALLTYPE CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }

EXTERN_C LPVOID STDAPICALLTYPE CoTaskMemRealloc(LPVOID block, SIZE_T bytes) {
    return std::realloc(block, bytes ? bytes : 1);
}

EXTERN_C void STDAPICALLTYPE CoTaskMemFree(LPVOID block) { std::free(block); }
