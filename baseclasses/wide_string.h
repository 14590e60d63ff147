// UTF-16 string helpers for pin and filter names. WCHAR is 16 bits on both builds but is
// char16_t on Linux, so the C library's wide functions (32-bit wchar_t there) cannot be used.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

namespace dvbase {

inline size_t WideLength(const WCHAR* text) {
    return text ? std::char_traits<WCHAR>::length(text) : 0;
}

// Copies at most capacity - 1 code units and always terminates (capacity > 0).
inline void WideCopyTruncated(WCHAR* target, size_t capacity, const WCHAR* source) {
    size_t length = WideLength(source);
    if (length >= capacity) length = capacity - 1;
    if (length) std::char_traits<WCHAR>::copy(target, source, length);
    target[length] = 0;
}

inline bool WideEqual(const WCHAR* a, const WCHAR* b) {
    size_t length = WideLength(a);
    return length == WideLength(b) && std::char_traits<WCHAR>::compare(a, b, length) == 0;
}

// A heap copy owned by the caller (delete[]); null for a null source or when memory is short.
WCHAR* WideDuplicate(const WCHAR* source);

// A copy in task memory, as COM hands strings to its callers (they free it with
// CoTaskMemFree). E_POINTER for a null out pointer, E_OUTOFMEMORY when memory is short.
HRESULT WideToTaskMemory(const WCHAR* source, LPWSTR* result);

// Decimal text of a non-negative number, and back; Parse fails on anything but digits.
void WideFromUnsigned(unsigned value, WCHAR* target, size_t capacity);
bool WideParseUnsigned(const WCHAR* text, unsigned* value);

}  // namespace dvbase
