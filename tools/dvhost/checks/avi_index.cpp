/*
 * Turns the index places found by ReadAviSummary into lists of payload offsets and sizes, one list
 * per stream. ReadAviIndex picks the index kind and opens the file again, so the summary must come
 * from the same path. Both readers feed Add, which brings the two formats to the same form.
 * ChunksBeyond then compares such a list with a file size without reading the file.
 */
#include "tools/dvhost/checks/avi_index.h"

#include <cstring>

#include "tools/dvhost/timeline/raw_file_reader.h"

namespace {

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The stream a chunk id ('00dc', '01wb', 'ix00' without its prefix) names, or -1.
int StreamOfDigits(char tens, char ones) {
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -1;
    return (tens - '0') * 10 + (ones - '0');
}

// Ids that name no stream arrive as -1 and are dropped. The outer vector grows to the highest
// number seen, so a stream without entries below it has an empty list.
void Add(AviIndex* index, int stream, IndexedChunk chunk) {
    if (stream < 0) return;
    if (index->streams.size() <= size_t(stream)) index->streams.resize(size_t(stream) + 1);
    index->streams[size_t(stream)].push_back(chunk);
}

bool ReadLegacyIndex(RawFileReader* file, const AviFileSummary& s, AviIndex* index, std::string* error) {
    // Rounds down to whole 16-byte entries: a size of 40 gives 32 bytes, two entries.
    std::vector<uint8_t> bytes(size_t(s.legacyIndex.size / 16 * 16));
    if (file->ReadAt(s.legacyIndex.at, bytes.data(), bytes.size()) != int64_t(bytes.size())) {
        *error = "cannot read the idx1 index";
        return false;
    }
    // Offsets count from the 'movi' code, or (some writers) from the start of the file: the
    // first entry tells which, by the chunk id found where it points.
    int64_t base = s.firstMoviAt;
    if (!bytes.empty()) {
        uint8_t id[4] = {};
        // With 'movi' at 2000 and a first offset of 4, the id is looked for at 2004, right behind
        // the code. If it is not there, or cannot be read, offsets are taken from the start of the
        // file.
        const int64_t relative = s.firstMoviAt + U32(&bytes[8]);
        if (file->ReadAt(relative, id, 4) != 4 || std::memcmp(id, &bytes[0], 4) != 0) base = 0;
    }
    for (size_t i = 0; i < bytes.size(); i += 16) {
        const int stream = StreamOfDigits(char(bytes[i]), char(bytes[i + 1]));
        // An idx1 offset leads to the chunk's header, so 8 is added to reach the payload.
        Add(index, stream, {base + int64_t(U32(&bytes[i + 8])) + 8, int64_t(U32(&bytes[i + 12]))});
    }
    return true;
}

bool ReadChunkIndexes(RawFileReader* file, const AviFileSummary& s, AviIndex* index, std::string* error) {
    constexpr int64_t kHeaderBytes = 24;
    for (const AviIndexPlace& place : s.chunkIndexes) {
        if (place.size < kHeaderBytes) continue;
        std::vector<uint8_t> bytes(size_t(place.size));
        if (file->ReadAt(place.at, bytes.data(), bytes.size()) != int64_t(bytes.size())) {
            *error = "cannot read an OpenDML chunk index";
            return false;
        }
        // Index chunks of another kind are passed over without an error.
        if (bytes[3] != 0x01 || bytes[0] != 2) continue;  // a chunk index of 2 longs an entry
        const uint32_t entries = U32(&bytes[4]);
        const int stream = StreamOfDigits(char(bytes[8]), char(bytes[9]));
        const int64_t base = int64_t(U32(&bytes[12])) | (int64_t(U32(&bytes[16])) << 32);
        // The stated count is also limited by the chunk's real size: 40 bytes hold (40 - 24) / 8 =
        // 2 entries, whatever the count says.
        for (uint32_t e = 0; e < entries && kHeaderBytes + 8 * int64_t(e) + 8 <= place.size; ++e) {
            const uint8_t* p = &bytes[size_t(kHeaderBytes + 8 * int64_t(e))];
            // These offsets already lead to the payload, so nothing is added. The top bit of the
            // size marks a chunk that is not a key frame and is masked off.
            Add(index, stream, {base + int64_t(U32(p)), int64_t(U32(p + 4) & 0x7FFFFFFFu)});
        }
    }
    return true;
}

}  // namespace

int PictureStreamOf(const AviFileSummary& summary) {
    for (size_t i = 0; i < summary.streams.size(); ++i) {
        if (summary.streams[i].type == "vids") return int(i);
    }
    return summary.streams.empty() ? -1 : 0;
}

bool ReadAviIndex(const std::string& path, const AviFileSummary& summary, AviIndex* index, std::string* error) {
    *index = AviIndex();
    RawFileReader file;
    if (!file.Open(path, error)) return false;
    // The OpenDML indexes win because they also cover the continuation RIFFs, which idx1 does not.
    if (!summary.chunkIndexes.empty()) {
        index->present = true;
        return ReadChunkIndexes(&file, summary, index, error);
    }
    if (summary.hasLegacyIndex) {
        index->present = true;
        return ReadLegacyIndex(&file, summary, index, error);
    }
    // Having no index is not an error; `present` stays false.
    return true;
}

std::vector<int32_t> ChunksBeyond(const std::vector<IndexedChunk>& chunks, int64_t fileSize, int32_t first,
                                  int32_t end) {
    std::vector<int32_t> beyond;
    for (int32_t k = first < 0 ? 0 : first; k < end && size_t(k) < chunks.size(); ++k) {
        const IndexedChunk& c = chunks[size_t(k)];
        // Subtracting avoids a sum that could overflow. With a file size of 100, a chunk at 90
        // with 10 bytes is inside, and one with 11 is beyond.
        if (c.at < 0 || c.size < 0 || c.at > fileSize || c.size > fileSize - c.at) beyond.push_back(k);
    }
    return beyond;
}
