#include "baseclasses/wide_string.h"

#include <new>

namespace dvbase {

WCHAR* WideDuplicate(const WCHAR* source) {
    if (!source) return nullptr;
    size_t length = WideLength(source);
    WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
    if (copy) WideCopyTruncated(copy, length + 1, source);
    return copy;
}

HRESULT WideToTaskMemory(const WCHAR* source, LPWSTR* result) {
    if (!result) return E_POINTER;
    size_t length = WideLength(source);
    *result = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
    if (!*result) return E_OUTOFMEMORY;
    WideCopyTruncated(*result, length + 1, source);
    return S_OK;
}

void WideFromUnsigned(unsigned value, WCHAR* target, size_t capacity) {
    WCHAR digits[12];
    size_t count = 0;
    do {
        digits[count++] = static_cast<WCHAR>('0' + value % 10);
        value /= 10;
    } while (value);
    size_t written = 0;
    while (count && written + 1 < capacity) target[written++] = digits[--count];
    target[written] = 0;
}

bool WideParseUnsigned(const WCHAR* text, unsigned* value) {
    if (!text || !*text) return false;
    unsigned long long total = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        total = total * 10 + static_cast<unsigned>(*text - '0');
        if (total > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<unsigned>(total);
    return true;
}

}  // namespace dvbase
