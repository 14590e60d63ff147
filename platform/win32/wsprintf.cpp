// wsprintfA / wvsprintfA: the Windows formatter. Its conversions follow the Windows rules
// (an "l" size is 32 bits, "I64" is 64, "%S"/"%ls" is a UTF-16 string, "%p" is upper-case hex
// of pointer width, a null string prints "(null)"); floating-point conversions, which Windows
// does not offer, are formatted as the C library does so that arguments stay in step.
// The output is cut at 1024 bytes, terminator included.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kOutputLimit = 1024;

class Output {
public:
    explicit Output(char* buffer) : m_buffer(buffer) {}
    void Append(const char* text, size_t length) {
        size_t room = kOutputLimit - 1 - m_length;
        size_t n = length < room ? length : room;
        std::memcpy(m_buffer + m_length, text, n);
        m_length += n;
    }
    void Append(const std::string& text) { Append(text.data(), text.size()); }
    int Finish() {
        m_buffer[m_length] = 0;
        return static_cast<int>(m_length);
    }

private:
    char* const m_buffer;
    size_t m_length = 0;
};

enum class Size { Default, Short, Long, LongLong, LongDouble };

struct Field {
    std::string flags;
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    char type = 0;
};

int ReadNumber(const char*& p, va_list* args) {
    if (*p == '*') {
        ++p;
        return va_arg(*args, int);
    }
    int value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    return value;
}

// Parses the text after '%'; `p` ends past the conversion character.
Field ParseField(const char*& p, va_list* args) {
    Field field;
    while (*p && std::strchr("-+ #0", *p)) field.flags += *p++;
    if ((*p >= '0' && *p <= '9') || *p == '*') field.width = ReadNumber(p, args);
    if (*p == '.') {
        ++p;
        field.precision = ReadNumber(p, args);
    }
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        field.size = Size::LongLong;
        p += 3;
    } else if (p[0] == 'l' && p[1] == 'l') {
        field.size = Size::LongLong;
        p += 2;
    } else if (*p == 'l' || *p == 'w') {
        field.size = Size::Long;
        ++p;
    } else if (*p == 'h') {
        field.size = Size::Short;
        ++p;
    } else if (*p == 'L') {
        field.size = Size::LongDouble;
        ++p;
    }
    field.type = *p ? *p++ : 0;
    return field;
}

// The field rebuilt for snprintf with the given length modifier and conversion.
std::string CFormat(const Field& field, const char* length, char type) {
    std::string format = "%" + field.flags;
    if (field.width >= 0) format += std::to_string(field.width);
    if (field.precision >= 0) format += "." + std::to_string(field.precision);
    return format + length + type;
}

template <typename T>
std::string FormatValue(const std::string& format, T value) {
    int n = std::snprintf(nullptr, 0, format.c_str(), value);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&text[0], text.size(), format.c_str(), value);
    text.resize(static_cast<size_t>(n));
    return text;
}

// Reads no further than `maxUnits` (all of a terminated string when negative).
std::string Utf8FromWide(const WCHAR* text, int maxUnits) {
    int length = 0;
    while ((maxUnits < 0 || length < maxUnits) && text[length]) ++length;
    if (length == 0) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &result[0], bytes, nullptr, nullptr);
    return result;
}

// Width and "-" for a string or character already converted to bytes.
std::string Pad(const Field& field, std::string text) {
    if (field.width > 0 && text.size() < static_cast<size_t>(field.width)) {
        std::string fill(static_cast<size_t>(field.width) - text.size(), ' ');
        text = field.flags.find('-') != std::string::npos ? text + fill : fill + text;
    }
    return text;
}

std::string FormatString(const Field& field, bool wide, va_list* args) {
    if (wide) {
        const WCHAR* text = va_arg(*args, const WCHAR*);
        return Pad(field, text ? Utf8FromWide(text, field.precision) : std::string("(null)"));
    }
    const char* text = va_arg(*args, const char*);
    if (!text) text = "(null)";
    size_t length = std::strlen(text);
    if (field.precision >= 0 && static_cast<size_t>(field.precision) < length) length = field.precision;
    return Pad(field, std::string(text, length));
}

std::string FormatChar(const Field& field, bool wide, va_list* args) {
    int value = va_arg(*args, int);
    if (!wide) return Pad(field, std::string(1, static_cast<char>(value)));
    WCHAR unit = static_cast<WCHAR>(value);
    return Pad(field, Utf8FromWide(&unit, 1));
}

std::string FormatInteger(const Field& field, va_list* args) {
    bool isSigned = field.type == 'd' || field.type == 'i';
    if (field.size == Size::LongLong) {
        return isSigned ? FormatValue(CFormat(field, "ll", field.type), va_arg(*args, long long))
                        : FormatValue(CFormat(field, "ll", field.type), va_arg(*args, unsigned long long));
    }
    // "l" is 32 bits, as a Windows long is.
    int value = va_arg(*args, int);
    if (field.size == Size::Short) value = isSigned ? static_cast<short>(value) : static_cast<unsigned short>(value);
    return isSigned ? FormatValue(CFormat(field, "", field.type), value)
                    : FormatValue(CFormat(field, "", field.type), static_cast<unsigned>(value));
}

std::string FormatFloat(const Field& field, va_list* args) {
    if (field.size == Size::LongDouble) return FormatValue(CFormat(field, "L", field.type), va_arg(*args, long double));
    return FormatValue(CFormat(field, "", field.type), va_arg(*args, double));
}

std::string FormatPointer(va_list* args) {
    void* pointer = va_arg(*args, void*);
    char text[32];
    std::snprintf(text, sizeof(text), "%0*llX", static_cast<int>(2 * sizeof(void*)),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

std::string FormatConversion(const Field& field, va_list* args) {
    switch (field.type) {
    case 's': return FormatString(field, field.size == Size::Long, args);
    case 'S': return FormatString(field, field.size != Size::Short, args);
    case 'c': return FormatChar(field, field.size == Size::Long, args);
    case 'C': return FormatChar(field, field.size != Size::Short, args);
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': return FormatInteger(field, args);
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': return FormatFloat(field, args);
    case 'p': return FormatPointer(args);
    case 'n': va_arg(*args, void*); return std::string();  // never written through
    case 0: return std::string();
    default: return std::string(1, field.type);  // "%%" and unknown conversions print the character
    }
}

}  // namespace

EXTERN_C int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
    if (!buffer || !format) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    va_list ap;
    va_copy(ap, args);
    Output out(buffer);
    for (const char* p = format; *p;) {
        const char* literal = std::strchr(p, '%');
        size_t run = literal ? static_cast<size_t>(literal - p) : std::strlen(p);
        out.Append(p, run);
        p += run;
        if (!*p) break;
        ++p;  // past '%'
        Field field = ParseField(p, &ap);
        out.Append(FormatConversion(field, &ap));
    }
    va_end(ap);
    return out.Finish();
}

EXTERN_C int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int written = wvsprintfA(buffer, format, args);
    va_end(args);
    return written;
}
