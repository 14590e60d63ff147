// An independent reader of the AVI layout for the writer tests: it walks the RIFF tree,
// checking every size against its parent, and collects the headers, the movi chunks and the
// indexes so that tests can check where each index points.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/support/riff_layout.h"

namespace dvmedia::avitest {

namespace riff = dvsupport::riff;

struct WalkedChunk {
    uint32_t fcc = 0;
    uint64_t offset = 0;   // of the chunk header
    uint32_t size = 0;     // body bytes
};

struct WalkedStream {
    alignas(8) riff::StreamHeader strh{};  // packed records: keep their fields aligned
    std::vector<uint8_t> strf;
    bool hasIndx = false;
    alignas(8) riff::SuperIndexHeader indx{};
    std::vector<riff::SuperIndexEntry> indxEntries;   // entriesInUse of them
    size_t indxCapacity = 0;                          // entries the chunk has room for
};

struct WalkedRiff {
    uint32_t type = 0;             // 'AVI ' or 'AVIX'
    uint64_t offset = 0;
    uint64_t bytes = 0;            // with the 8-byte header
    uint64_t moviListOffset = 0;   // of 'LIST'
    std::vector<WalkedChunk> movi; // children of 'movi', in file order
    bool hasIdx1 = false;
    std::vector<riff::OldIndexEntry> idx1;
};

struct WalkedAvi {
    alignas(8) riff::MainHeader avih{};
    std::vector<WalkedStream> streams;
    bool hasDmlh = false;
    alignas(8) riff::ExtendedHeader dmlh{};
    std::vector<WalkedRiff> riffs;
};

// Empty on success, else what is malformed first.
std::string WalkAvi(const std::vector<uint8_t>& file, WalkedAvi* avi);

// Reads a record at `offset`; false when it does not lie inside the file.
template <class Record>
bool ReadRecord(const std::vector<uint8_t>& file, uint64_t offset, Record* record) {
    if (offset > file.size() || file.size() - offset < sizeof(Record)) return false;
    std::memcpy(record, file.data() + offset, sizeof(Record));
    return true;
}

}  // namespace dvmedia::avitest
