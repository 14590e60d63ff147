// Builds a plug-in property list ("PIPL" resource) in the host's published Windows layout from
// constant data, at compile time:
//
//   int16 1, int32 version 0, int32 property count,
//   then per property: vendor code, key code, id, value length (int32 each), the value padded
//   with zeros to a multiple of 4 bytes. The length counts the value without its padding.
//
// All integers are little-endian; four-character codes are stored as integers (host::FourCC).
// Usage:
//   inline constexpr host::PiplDescription kList = {...};
//   inline constexpr auto kBytes = host::EncodePipl<host::PiplEncodedSize(kList)>(kList);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/host_fourcc.h"

namespace host {

// The six properties every plug-in of the suite carries, in the order they are written.
struct PiplDescription {
    const char* kind;        // four characters: "IMPT", "CMPM", "DevC"
    const char* name;        // counted string
    const char* vendorName;  // eMNA, counted string
    uint16_t ePVR[2];        // two 16-bit words
    uint32_t eSVR;
    uint32_t eVER;
};

inline constexpr uint32_t kPiplVendor = FourCC("8BIM");
inline constexpr int32_t kPiplResourceId = 16000;
inline constexpr uint16_t kPiplLanguage = 1033;  // en-US
inline constexpr uint32_t kPiplPropertyCount = 6;
inline constexpr size_t kPiplHeaderBytes = 2 + 4 + 4;
inline constexpr size_t kPiplPropertyHeaderBytes = 16;

namespace pipl_detail {

constexpr size_t Length(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}
constexpr size_t Padded(size_t bytes) { return (bytes + 3) & ~size_t(3); }
// A counted string: one length byte, then the characters, no terminator.
constexpr size_t CountedBytes(const char* text) { return 1 + Length(text); }

constexpr uint32_t CodeOf(const char* text) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Not constexpr: reaching it while encoding at compile time stops the build.
inline void BadPiplDescription() {}

template <size_t N>
struct Writer {
    std::array<uint8_t, N> bytes{};
    size_t at = 0;

    constexpr void U8(uint8_t v) { bytes[at++] = v; }
    constexpr void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    constexpr void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    // Values are padded by their own length: the 10-byte list header leaves the properties
    // themselves off 4-byte boundaries.
    constexpr void Pad(size_t valueBytes) {
        for (size_t i = valueBytes; i < Padded(valueBytes); ++i) U8(0);
    }
    constexpr void Header(const char* key, size_t valueBytes) {
        U32(kPiplVendor);
        U32(CodeOf(key));
        U32(0);  // property id
        U32(uint32_t(valueBytes));
    }
    constexpr void Code(const char* key, const char* code) {
        if (Length(code) != 4) BadPiplDescription();
        Header(key, 4);
        U32(CodeOf(code));
    }
    constexpr void Counted(const char* key, const char* text) {
        const size_t n = Length(text);
        if (n > 255) BadPiplDescription();  // a counted string holds at most 255 characters
        Header(key, 1 + n);
        U8(uint8_t(n));
        for (size_t i = 0; i < n; ++i) U8(uint8_t(text[i]));
        Pad(1 + n);
    }
    constexpr void Words(const char* key, const uint16_t (&words)[2]) {
        Header(key, 4);
        U16(words[0]);
        U16(words[1]);
    }
    constexpr void Long(const char* key, uint32_t value) {
        Header(key, 4);
        U32(value);
    }
};

}  // namespace pipl_detail

constexpr size_t PiplEncodedSize(const PiplDescription& list) {
    using namespace pipl_detail;
    return kPiplHeaderBytes + kPiplPropertyCount * kPiplPropertyHeaderBytes + 4 /* kind */ +
           Padded(CountedBytes(list.name)) + Padded(CountedBytes(list.vendorName)) +
           4 /* ePVR */ + 4 /* eSVR */ + 4 /* eVER */;
}

// N must be PiplEncodedSize(list); a mismatch fails to compile in a constant expression.
template <size_t N>
constexpr std::array<uint8_t, N> EncodePipl(const PiplDescription& list) {
    pipl_detail::Writer<N> w;
    w.U16(1);
    w.U32(0);
    w.U32(kPiplPropertyCount);
    w.Code("kind", list.kind);
    w.Counted("name", list.name);
    w.Counted("eMNA", list.vendorName);
    w.Words("ePVR", list.ePVR);
    w.Long("eSVR", list.eSVR);
    w.Long("eVER", list.eVER);
    if (w.at != N) pipl_detail::BadPiplDescription();
    return w.bytes;
}

}  // namespace host
