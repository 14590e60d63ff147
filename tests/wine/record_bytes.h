// Checking what a plug-in wrote into a host record byte by byte: the record is filled with a
// marker first, and the expectation is built from an untouched record plus the fields the
// plug-in must write, so every byte it must leave alone is checked too.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "tests/wine/checks.h"

constexpr uint8_t kRecordMarker = 0xCD;

template <typename Record>
void Fill(Record* record) {
    memset(static_cast<void*>(record), kRecordMarker, sizeof *record);
}

template <typename Record>
std::vector<uint8_t> Untouched() {
    return std::vector<uint8_t>(sizeof(Record), kRecordMarker);
}

inline void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    memcpy(&bytes[offset], &value, 4);
}

inline void Put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    memcpy(&bytes[offset], &value, 2);
}

// Text written through "%s": the characters and their terminator, nothing after them.
inline void PutText(std::vector<uint8_t>& bytes, size_t offset, const char* text) {
    memcpy(&bytes[offset], text, strlen(text) + 1);
}

// Compares a record with what it must hold, naming the first few differences.
template <typename Record>
void ExpectBytes(const Record& record, const std::vector<uint8_t>& want, const char* what,
                 Checks& checks) {
    const auto* got = reinterpret_cast<const uint8_t*>(&record);
    int reported = 0;
    for (size_t i = 0; i < want.size() && reported < 4; ++i) {
        if (got[i] != want[i]) {
            checks.Expect(false, "%s: byte %u is %02x, want %02x", what, unsigned(i), got[i],
                          want[i]);
            ++reported;
        }
    }
    if (reported == 0) checks.Expect(true, "%s", what);
}
