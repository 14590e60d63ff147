/*
 * Walks an AVI file's nested chunks once, front to back, and fills an AviFileSummary on the way.
 * Walk steps through the top-level RIFFs, WalkList descends into their lists, and Chunk and
 * MoviChunk pick out headers, index places and data counts. Payloads are not loaded, apart from
 * the first bytes of header chunks. Order matters: stream headers must precede the movi list,
 * since data chunks are credited to streams already known.
 */
#include "tools/dvhost/checks/avi_file_summary.h"

#include <cstring>

#include "tools/dvhost/timeline/raw_file_reader.h"

namespace {

// A four-character id and a 32-bit little-endian size, which does not count these eight bytes.
constexpr int64_t kChunkHeaderBytes = 8;

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
std::string Code(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

// Holds borrowed pointers: the file and the summary must outlive the walker.
class AviWalker {
public:
    AviWalker(RawFileReader* file, AviFileSummary* summary) : file_(file), s_(summary) {}

    bool Walk(std::string* error) {
        int64_t at = 0;
        while (at < file_->Size()) {
            uint8_t h[12];
            if (file_->ReadAt(at, h, sizeof h) != int64_t(sizeof h)) return Fail(error, "a RIFF header is cut short", at);
            const std::string id = Code(h);
            const std::string form = Code(h + 8);
            if (id != "RIFF") {
                if (s_->riffCount > 0) break;  // trailing bytes after the last RIFF are tolerated
                return Fail(error, "not a RIFF file", at);
            }
            // The first RIFF must have the form "AVI " and each later one "AVIX", so two plain AVI
            // files joined together are rejected.
            const bool first = s_->riffCount == 0;
            if ((first && form != "AVI ") || (!first && form != "AVIX")) {
                return Fail(error, "RIFF form '" + form + "' where an AVI form belongs", at);
            }
            // The size field counts from after the header: a RIFF at 0 with size 100 ends at 108,
            // and its chunks start at 12, behind the form code. The 64-bit sum cannot wrap.
            const int64_t end = at + kChunkHeaderBytes + U32(h + 4);
            if (end > file_->Size()) return Fail(error, "the file ends inside its RIFF chunk", at);
            ++s_->riffCount;
            if (!WalkList(at + 12, end, "", error)) return false;
            // RIFF chunks start at even offsets, so an odd end is followed by one pad byte.
            at = end + (end & 1);
        }
        if (s_->riffCount == 0) return Fail(error, "empty file", 0);
        // These two are checked last because either may turn up in any RIFF walked.
        if (!sawHeader_) return Fail(error, "no main AVI header (avih)", 0);
        if (!sawMovi_) return Fail(error, "no movi list", 0);
        return true;
    }

private:
    bool Fail(std::string* error, const std::string& why, int64_t at) {
        *error = why + " (at byte " + std::to_string(at) + ")";
        return false;
    }

    // Visits the chunks between `at` and `end`, calling itself for nested lists. `listType` is the
    // type of the enclosing list, empty directly under a RIFF. Fewer than eight bytes left at the
    // end are ignored.
    bool WalkList(int64_t at, int64_t end, const std::string& listType, std::string* error) {
        while (at + kChunkHeaderBytes <= end) {
            uint8_t h[12];
            if (file_->ReadAt(at, h, 8) != 8) return Fail(error, "a chunk header is cut short", at);
            const std::string id = Code(h);
            const int64_t size = U32(h + 4);
            const int64_t data = at + kChunkHeaderBytes;
            // A child may not reach past its parent, which keeps nested walks inside the range
            // already checked against the file size.
            if (data + size > end) return Fail(error, "chunk '" + id + "' runs past its list", at);
            if (id == "LIST") {
                if (size < 4 || file_->ReadAt(data, h + 8, 4) != 4) return Fail(error, "a list without a type", at);
                const std::string type = Code(h + 8);
                // `data` is where the list's type code stands, so this is the offset of 'movi'
                // itself and not of the first chunk after it.
                if (type == "movi" && !sawMovi_) s_->firstMoviAt = data;
                if (type == "movi") sawMovi_ = true;
                // The entry is added before the list's contents are walked, so that the strh and
                // strf inside find their own stream at the back of the vector.
                if (type == "strl") s_->streams.emplace_back();
                if (!WalkList(data + 4, data + size, type, error)) return false;
            } else if (!Chunk(id, data, size, listType, error)) {
                return false;
            }
            // The pad byte is not part of the size: a chunk at 100 with size 5 has its data at 108
            // and its successor at 114.
            at = data + size + (size & 1);
        }
        return true;
    }

    bool Chunk(const std::string& id, int64_t data, int64_t size, const std::string& listType,
               std::string* error) {
        // A "rec " list groups data chunks inside movi, so its contents count like those directly
        // in movi.
        if (listType == "movi" || listType == "rec ") return MoviChunk(id, data, size);
        uint8_t b[64] = {};
        // At most 64 bytes are read, and a shorter chunk leaves the rest of `b` zero. The size
        // checks below keep those zeros from being taken for header values.
        const size_t want = size_t(size < int64_t(sizeof b) ? size : int64_t(sizeof b));
        if (id == "avih" || id == "strh" || id == "strf" || id == "dmlh") {
            if (file_->ReadAt(data, b, want) != int64_t(want)) return Fail(error, "cannot read '" + id + "'", data);
        }
        if (id == "avih" && listType == "hdrl") {
            // The last field used is the height at offset 36, which ends at byte 40.
            if (size < 40) return Fail(error, "avih is too short", data);
            if (!sawHeader_) {
                s_->totalFrames = U32(b + 16);
                s_->width = int32_t(U32(b + 32));
                s_->height = int32_t(U32(b + 36));
            }
            sawHeader_ = true;
        } else if (id == "strh" && listType == "strl" && !s_->streams.empty()) {
            if (size < 36) return Fail(error, "strh is too short", data);
            AviStreamSummary& st = s_->streams.back();
            st.type = Code(b);
            st.handler = Code(b + 4);
            st.scale = U32(b + 20);
            st.rate = U32(b + 24);
            st.length = U32(b + 32);
        } else if (id == "strf" && listType == "strl" && !s_->streams.empty()) {
            // The format's layout depends on the type that strh stored, so strh has to come first.
            // For another type, or a format too short, the fields keep their defaults.
            AviStreamSummary& st = s_->streams.back();
            if (st.type == "vids" && size >= 20) {
                st.width = int32_t(U32(b + 4));
                // Read as signed, because a bitmap header marks top-down rows with a negative
                // height.
                st.height = int32_t(U32(b + 8));
                st.compression = U32(b + 16);
            } else if (st.type == "auds" && size >= 16) {
                st.formatTag = U16(b);
                st.channels = U16(b + 2);
                st.sampleRate = U32(b + 4);
                st.bitsPerSample = U16(b + 14);
            }
        } else if (id == "dmlh" && listType == "odml" && size >= 4) {
            s_->odmlTotalFrames = U32(b);
        } else if (id == "idx1") {
            s_->hasLegacyIndex = true;
            // Only the place is noted here. If there are several idx1 chunks, the last one is
            // kept.
            s_->legacyIndex = {data, size};
        } else if (id.size() == 4 && id[0] == 'i' && id[1] == 'x') {
            s_->chunkIndexes.push_back({data, size});
        }
        return true;
    }

    // Data chunks are named for their stream: two digits, then dc/db (video) or wb (sound).
    // Index chunks (ix00) and padding (JUNK) are not data.
    bool MoviChunk(const std::string& id, int64_t data, int64_t size) {
        if (id.size() == 4 && id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9') {
            // The digits are decimal: "01wb" belongs to stream 1. A number with no stream header
            // is skipped without an error.
            const size_t stream = size_t((id[0] - '0') * 10 + (id[1] - '0'));
            if (stream < s_->streams.size()) {
                AviStreamSummary& st = s_->streams[stream];
                // Tested before the count goes up, so only the stream's first chunk sets the
                // offset. Empty chunks count too.
                if (st.chunks == 0) st.firstChunkAt = data;
                st.chunks += 1;
                st.bytes += size;
            }
        } else if (id.size() == 4 && id[0] == 'i' && id[1] == 'x') {
            s_->chunkIndexes.push_back({data, size});
        }
        return true;
    }

    RawFileReader* file_;
    AviFileSummary* s_;
    bool sawHeader_ = false;
    bool sawMovi_ = false;
};

}  // namespace

// Points into `streams`, so it is invalid once that vector changes. Null when no stream has the
// type.
const AviStreamSummary* AviFileSummary::FirstOfType(const char* type) const {
    for (const AviStreamSummary& s : streams) {
        if (s.type == type) return &s;
    }
    return nullptr;
}

bool ReadAviSummary(const std::string& path, AviFileSummary* summary, std::string* error) {
    *summary = AviFileSummary();
    RawFileReader file;
    if (!file.Open(path, error)) return false;
    summary->fileSize = file.Size();
    AviWalker walker(&file, summary);
    // On failure the summary keeps what was gathered up to the faulty place.
    return walker.Walk(error);
}
