// BSTRs as documented: a 32-bit byte count, the UTF-16 text (which may hold NULs), a
// terminator; the BSTR points at the text, just past the count.
#include <objbase.h>

#include <cstring>

namespace {

constexpr size_t kPrefixBytes = sizeof(uint32_t);

uint32_t* PrefixOf(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefixBytes); }

}  // namespace

// `text` may be null: the string then holds `length` zero characters.
EXTERN_C BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The byte count must fit its 32-bit prefix, and the block the address space.
    if (length > (UINT32_MAX - kPrefixBytes - sizeof(OLECHAR)) / sizeof(OLECHAR) ||
        length > (SIZE_MAX - kPrefixBytes - sizeof(OLECHAR)) / sizeof(OLECHAR)) {
        return nullptr;
    }
    size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    auto* block = static_cast<char*>(CoTaskMemAlloc(kPrefixBytes + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    uint32_t count = static_cast<uint32_t>(bytes);
    std::memcpy(block, &count, kPrefixBytes);
    auto* string = reinterpret_cast<BSTR>(block + kPrefixBytes);
    if (text) {
        std::memcpy(string, text, bytes);
    } else {
        std::memset(string, 0, bytes);
    }
    string[length] = 0;
    return string;
}

EXTERN_C BSTR STDAPICALLTYPE SysAllocString(const OLECHAR* text) {
    return text ? SysAllocStringLen(text, static_cast<UINT>(lstrlenW(text))) : nullptr;
}

EXTERN_C void STDAPICALLTYPE SysFreeString(BSTR text) {
    if (text) CoTaskMemFree(PrefixOf(text));
}

EXTERN_C UINT STDAPICALLTYPE SysStringLen(BSTR text) {
    return text ? *PrefixOf(text) / sizeof(OLECHAR) : 0;
}
