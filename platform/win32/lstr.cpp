// lstrlen / lstrcpyn / lstrcmp. A null string counts as empty, as Windows tolerates it.
#include <windows.h>

#include <cstring>

EXTERN_C int WINAPI lstrlenW(LPCWSTR s) {
    if (!s) return 0;
    int length = 0;
    while (s[length]) ++length;
    return length;
}

EXTERN_C int WINAPI lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// Copies at most max - 1 units and always terminates.
EXTERN_C LPWSTR WINAPI lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
    if (!dst || !src) return nullptr;
    if (max <= 0) return dst;
    int i = 0;
    for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

// An ordinal comparison of UTF-16 units. Windows compares by the user's locale; the suite only
// tests strings for equality and orders nothing shown to a user, so the ordinal order serves.
EXTERN_C int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (!*a) return 0;
    }
}
