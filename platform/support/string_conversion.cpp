// MultiByteToWideChar / WideCharToMultiByte. The Linux ANSI code page is UTF-8, so CP_ACP
// (and the OEM, Mac and thread code pages) mean UTF-8 here, exactly like CP_UTF8: text goes
// between UTF-8 and UTF-16, characters beyond the BMP as surrogate pairs. Malformed input
// becomes U+FFFD (one per maximal ill-formed subsequence, as Windows does) unless the caller
// asked for an error instead.
#include "platform/support/string_conversion.h"

#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr UINT CP_OEMCP_ = 1;
constexpr UINT CP_MACCP_ = 2;
constexpr UINT CP_THREAD_ACP_ = 3;

bool IsUtf8CodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP_ || codePage == CP_MACCP_ ||
           codePage == CP_THREAD_ACP_ || codePage == CP_UTF8;
}

// Writes into the caller's buffer, or only counts when the buffer has no room at all
// (the size query). `Overflowed` tells a too-small buffer.
template <typename Unit>
class UnitSink {
public:
    UnitSink(Unit* buffer, int capacity) : m_buffer(buffer), m_capacity(capacity) {}

    // All of one character's units go in, or none.
    void Put(const Unit* units, int count) {
        if (m_capacity > 0) {
            if (m_count + count > m_capacity) {
                m_overflowed = true;
                return;
            }
            std::memcpy(m_buffer + m_count, units, sizeof(Unit) * count);
        }
        m_count += count;
    }
    int Count() const { return m_count; }
    bool Overflowed() const { return m_overflowed; }

private:
    Unit* const m_buffer;
    const int m_capacity;
    int m_count = 0;
    bool m_overflowed = false;
};

struct Decoded {
    char32_t codePoint;
    int length;    // bytes consumed
    bool valid;
};

// One character from UTF-8, following the well-formed byte ranges of Unicode table 3-7.
Decoded DecodeUtf8(const unsigned char* s, int available) {
    unsigned char lead = s[0];
    if (lead < 0x80) return {lead, 1, true};
    int need;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1; value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2; value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;        // no overlong forms
        if (lead == 0xED) high = 0x9F;       // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3; value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;       // nothing past U+10FFFF
    } else {
        return {kReplacement, 1, false};
    }
    for (int k = 1; k <= need; ++k) {
        if (k >= available) return {kReplacement, k, false};
        unsigned char next = s[k];
        unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi) return {kReplacement, k, false};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, need + 1, true};
}

int EncodeUtf16(char32_t codePoint, WCHAR* units) {
    if (codePoint < 0x10000) {
        units[0] = static_cast<WCHAR>(codePoint);
        return 1;
    }
    codePoint -= 0x10000;
    units[0] = static_cast<WCHAR>(0xD800 + (codePoint >> 10));
    units[1] = static_cast<WCHAR>(0xDC00 + (codePoint & 0x3FF));
    return 2;
}

int EncodeUtf8(char32_t codePoint, char* bytes) {
    if (codePoint < 0x80) {
        bytes[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        bytes[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        bytes[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    bytes[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

bool IsHighSurrogate(WCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(WCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

template <typename Unit>
int Finish(const UnitSink<Unit>& sink) {
    if (sink.Overflowed()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return sink.Count();
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Decodes `length` units of UTF-16 into `emit(codePoint)`; an unpaired surrogate is passed
// as kReplacement with `broken` set. Stops early when `emit` returns false.
template <typename Emit>
void DecodeUtf16(const WCHAR* src, int length, Emit&& emit) {
    for (int i = 0; i < length;) {
        const WCHAR unit = src[i];
        if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(src[i + 1])) {
            if (!emit(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(src[i + 1]) - 0xDC00), false)) return;
            i += 2;
            continue;
        }
        const bool lone = IsHighSurrogate(unit) || IsLowSurrogate(unit);
        if (!emit(lone ? kReplacement : char32_t(unit), lone)) return;
        ++i;
    }
}

}  // namespace

namespace dvsupport {

bool Utf16ToUtf8(const WCHAR* text, BrokenText broken, std::string* out) {
    out->clear();
    if (!text) return false;
    bool refused = false;
    DecodeUtf16(text, lstrlenW(text), [&](char32_t codePoint, bool lone) {
        if (lone && broken == BrokenText::kRefuse) return !(refused = true);
        char bytes[4];
        out->append(bytes, size_t(EncodeUtf8(codePoint, bytes)));
        return true;
    });
    if (refused) out->clear();
    return !refused;
}

std::string Utf16ToUtf8(const WCHAR* text) {
    std::string out;
    Utf16ToUtf8(text, BrokenText::kReplace, &out);
    return out;
}

bool Utf8ToUtf16(const std::string& text, BrokenText broken, std::u16string* out) {
    out->clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const int length = static_cast<int>(text.size());
    for (int i = 0; i < length;) {
        const Decoded one = DecodeUtf8(bytes + i, length - i);
        if (!one.valid && broken == BrokenText::kRefuse) {
            out->clear();
            return false;
        }
        WCHAR units[2];
        out->append(units, size_t(EncodeUtf16(one.codePoint, units)));
        i += one.length;
    }
    return true;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    Utf8ToUtf16(text, BrokenText::kReplace, &out);
    return out;
}

}  // namespace dvsupport

// A source length of -1 converts through the terminator, which is counted in the result.
EXTERN_C int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength,
                                        LPWSTR dst, int dstLength) {
    if (!IsUtf8CodePage(codePage) || !src || srcLength == 0 || srcLength < -1 || dstLength < 0 ||
        (dstLength > 0 && !dst)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    int length = srcLength == -1 ? static_cast<int>(std::strlen(src)) + 1 : srcLength;
    const auto* bytes = reinterpret_cast<const unsigned char*>(src);
    UnitSink<WCHAR> sink(dst, dstLength);
    for (int i = 0; i < length && !sink.Overflowed();) {
        Decoded one = DecodeUtf8(bytes + i, length - i);
        if (!one.valid && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
        WCHAR units[2];
        sink.Put(units, EncodeUtf16(one.codePoint, units));
        i += one.length;
    }
    return Finish(sink);
}

// For CP_UTF8 Windows refuses a default character; for CP_ACP an unpaired surrogate becomes
// the caller's default character (reported through usedDefault), else U+FFFD.
EXTERN_C int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLength,
                                        LPSTR dst, int dstLength, LPCSTR defaultChar,
                                        LPBOOL usedDefault) {
    if (!IsUtf8CodePage(codePage) || !src || srcLength == 0 || srcLength < -1 || dstLength < 0 ||
        (dstLength > 0 && !dst) || (codePage == CP_UTF8 && (defaultChar || usedDefault))) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (usedDefault) *usedDefault = FALSE;
    int length = srcLength == -1 ? lstrlenW(src) + 1 : srcLength;
    UnitSink<char> sink(dst, dstLength);
    bool refused = false;
    DecodeUtf16(src, length, [&](char32_t codePoint, bool lone) {
        char bytes[4];
        if (!lone) {
            sink.Put(bytes, EncodeUtf8(codePoint, bytes));
            return !sink.Overflowed();
        }
        if (flags & WC_ERR_INVALID_CHARS) return !(refused = true);
        if (defaultChar && *defaultChar) {
            sink.Put(defaultChar, 1);
        } else {
            sink.Put(bytes, EncodeUtf8(kReplacement, bytes));
        }
        if (usedDefault) *usedDefault = TRUE;
        return !sink.Overflowed();
    });
    if (refused) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    return Finish(sink);
}
