// Builds a module's version resource (VS_VERSIONINFO, resource type 16, name 1) from constant
// data at compile time, in the layout the Windows resource compiler writes and
// GetFileVersionInfo/VerQueryValue read:
//
//   each node: WORD length, WORD value length, WORD type (0 binary, 1 text), the key in UTF-16
//   with its terminator, padding to 32 bits, the value, padding, the children.
//   VS_VERSION_INFO: VS_FIXEDFILEINFO (52 bytes), then StringFileInfo with one string table
//   ("040904E4": US English, Windows Latin-1) and VarFileInfo with its Translation.
//
// Usage:
//   inline constexpr host::VersionDescription kVersion = {...};
//   inline constexpr auto kBytes = host::EncodeVersion<host::VersionEncodedSize(kVersion)>(kVersion);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

// A string of the table beyond the five every module has.
struct VersionString {
    const char* key;
    const char* value;
};

struct VersionDescription {
    uint16_t version[4];  // major, minor, build, revision: file and product version alike
    const char* versionText;
    const char* fileDescription;
    const char* fileName;  // InternalName and OriginalFilename
    const VersionString* moreStrings = nullptr;  // after those, in this order
    size_t moreStringCount = 0;
};

inline constexpr uint16_t kVersionResourceType = 16;  // RT_VERSION
inline constexpr uint16_t kVersionResourceName = 1;   // VS_VERSION_INFO
inline constexpr uint16_t kVersionLanguage = 0x0409;
inline constexpr uint16_t kVersionCodePage = 0x04E4;

namespace version_detail {

// Counts when `bytes` is null, writes otherwise; the same walk gives the size and the bytes.
template <size_t N>
struct Sink {
    std::array<uint8_t, N>* bytes = nullptr;
    size_t at = 0;

    constexpr void Byte(uint8_t b) {
        if (bytes) (*bytes)[at] = b;
        ++at;
    }
    constexpr void Word(uint16_t w) {
        Byte(uint8_t(w));
        Byte(uint8_t(w >> 8));
    }
    constexpr void Dword(uint32_t d) {
        Word(uint16_t(d));
        Word(uint16_t(d >> 16));
    }
    constexpr void Align() {
        while (at % 4) Byte(0);
    }
    constexpr void Text(const char* text) {  // UTF-16 of plain ASCII, with the terminator
        for (size_t i = 0; text[i]; ++i) Word(uint8_t(text[i]));
        Word(0);
    }
    constexpr size_t Begin(const char* key, uint16_t valueLength, uint16_t type) {
        Align();
        const size_t start = at;
        Word(0);  // the node's length, set by End
        Word(valueLength);
        Word(type);
        Text(key);
        Align();
        return start;
    }
    constexpr void End(size_t start) {
        if (!bytes) return;
        const size_t length = at - start;
        (*bytes)[start] = uint8_t(length);
        (*bytes)[start + 1] = uint8_t(length >> 8);
    }
};

constexpr uint16_t TextLength(const char* text) {  // in UTF-16 units, with the terminator
    uint16_t n = 1;
    while (text[n - 1]) ++n;
    return n;
}

template <size_t N>
constexpr void String(Sink<N>& s, const char* key, const char* value) {
    const size_t start = s.Begin(key, TextLength(value), 1);
    s.Text(value);
    s.End(start);
}

template <size_t N>
constexpr void Walk(Sink<N>& s, const VersionDescription& d) {
    const uint32_t high = (uint32_t(d.version[0]) << 16) | d.version[1];
    const uint32_t low = (uint32_t(d.version[2]) << 16) | d.version[3];
    const size_t root = s.Begin("VS_VERSION_INFO", 52, 0);
    s.Dword(0xFEEF04BD);  // VS_FIXEDFILEINFO's signature
    s.Dword(0x00010000);  // its structure version, 1.0
    s.Dword(high);        // file version
    s.Dword(low);
    s.Dword(high);  // product version
    s.Dword(low);
    s.Dword(0x3F);  // flags mask
    s.Dword(0);     // flags
    s.Dword(0x4);   // VOS__WINDOWS32
    s.Dword(0x2);   // VFT_DLL
    s.Dword(0);     // subtype
    s.Dword(0);     // date
    s.Dword(0);
    const size_t fileInfo = s.Begin("StringFileInfo", 0, 1);
    const size_t table = s.Begin("040904E4", 0, 1);
    String(s, "FileDescription", d.fileDescription);
    String(s, "FileVersion", d.versionText);
    String(s, "ProductVersion", d.versionText);
    String(s, "InternalName", d.fileName);
    String(s, "OriginalFilename", d.fileName);
    for (size_t i = 0; i < d.moreStringCount; ++i) String(s, d.moreStrings[i].key, d.moreStrings[i].value);
    s.End(table);
    s.End(fileInfo);
    const size_t varInfo = s.Begin("VarFileInfo", 0, 1);
    const size_t translation = s.Begin("Translation", 4, 0);
    s.Word(kVersionLanguage);
    s.Word(kVersionCodePage);
    s.End(translation);
    s.End(varInfo);
    s.End(root);
}

}  // namespace version_detail

constexpr size_t VersionEncodedSize(const VersionDescription& d) {
    version_detail::Sink<0> counter;
    version_detail::Walk(counter, d);
    return counter.at;
}

template <size_t N>
constexpr std::array<uint8_t, N> EncodeVersion(const VersionDescription& d) {
    std::array<uint8_t, N> bytes{};
    version_detail::Sink<N> writer{&bytes, 0};
    version_detail::Walk(writer, d);
    return bytes;
}

}  // namespace host
