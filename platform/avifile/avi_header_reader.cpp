#include "platform/avifile/avi_header_reader.h"

#include <vfw.h>

#include <cstring>

namespace dvavifile {

namespace riff = dvsupport::riff;

namespace {

// The header list of real files is a few kilobytes (a little more with OpenDML super indexes
// and JUNK padding); anything far larger is not an AVI header.
constexpr uint32_t kMaxHeaderListBytes = 16u << 20;
constexpr size_t kMaxStreams = 100;  // two-digit chunk ids ('00dc' .. '99wb')

uint64_t Padded(uint64_t size) { return size + (size & 1); }

// A bounded view of bytes already read into memory.
struct Span {
    const uint8_t* data;
    size_t size;
};

// One chunk inside a Span: its id, its body, and where the next one starts.
struct ChunkView {
    uint32_t fcc;
    Span body;
};

// Walks the chunks of a list body. Next answers false at the end; `malformed` tells a chunk
// that claims more bytes than its list holds from a clean end.
class ChunkWalker {
public:
    explicit ChunkWalker(Span list) : list_(list) {}

    bool Next(ChunkView* chunk) {
        if (pos_ >= list_.size) return false;
        if (list_.size - pos_ < sizeof(riff::ChunkHeader)) {
            // Trailing bytes too few for a header are padding some writers leave.
            pos_ = list_.size;
            return false;
        }
        riff::ChunkHeader header;
        std::memcpy(&header, list_.data + pos_, sizeof header);
        const size_t bodyStart = pos_ + sizeof header;
        if (header.size > list_.size - bodyStart) {
            malformed_ = true;
            pos_ = list_.size;
            return false;
        }
        chunk->fcc = header.fcc;
        chunk->body = {list_.data + bodyStart, header.size};
        const uint64_t next = bodyStart + Padded(header.size);
        pos_ = next > list_.size ? list_.size : static_cast<size_t>(next);
        return true;
    }
    bool Malformed() const { return malformed_; }

private:
    Span list_;
    size_t pos_ = 0;
    bool malformed_ = false;
};

// The list type of a LIST chunk's body and the body after it.
bool ListBody(const ChunkView& chunk, uint32_t* type, Span* body) {
    if (chunk.fcc != riff::kList || chunk.body.size < sizeof(uint32_t)) return false;
    std::memcpy(type, chunk.body.data, sizeof *type);
    *body = {chunk.body.data + sizeof(uint32_t), chunk.body.size - sizeof(uint32_t)};
    return true;
}

template <class Record>
void CopyPrefix(Span body, Record* record) {
    std::memset(record, 0, sizeof *record);
    std::memcpy(record, body.data, body.size < sizeof *record ? body.size : sizeof *record);
}

// A super index is checked entry by entry: each must point at a chunk inside the file.
HRESULT ReadSuperIndex(Span body, uint64_t fileSize, AviStreamHeaders* stream) {
    riff::SuperIndexHeader head;
    if (body.size < sizeof head) return AVIERR_BADFORMAT;
    std::memcpy(&head, body.data, sizeof head);
    // Only an index of indexes has these entries; a stream may carry a plain chunk index in
    // its header list instead, which says nothing about the file's length.
    if (head.indexType != riff::kIndexOfIndexes) return S_OK;
    if (head.longsPerEntry != sizeof(riff::SuperIndexEntry) / 4) return AVIERR_BADFORMAT;
    const size_t room = (body.size - sizeof head) / sizeof(riff::SuperIndexEntry);
    if (head.entriesInUse > room) return AVIERR_BADFORMAT;
    uint64_t duration = 0, chunkRoom = 0;
    for (uint32_t i = 0; i < head.entriesInUse; ++i) {
        riff::SuperIndexEntry entry;
        std::memcpy(&entry, body.data + sizeof head + i * sizeof entry, sizeof entry);
        if (entry.size < sizeof(riff::ChunkHeader) + sizeof(riff::StdIndexHeader))
            return AVIERR_BADFORMAT;
        if (entry.offset > fileSize || entry.size > fileSize - entry.offset) return AVIERR_FILEREAD;
        // A chunk index lists one chunk per 8-byte entry: a duration above what its chunk can
        // list is not the file's.
        const uint64_t room =
            (entry.size - sizeof(riff::ChunkHeader) - sizeof(riff::StdIndexHeader)) / sizeof(riff::StdIndexEntry);
        duration += entry.duration;
        chunkRoom += entry.duration < room ? entry.duration : room;
    }
    stream->hasSuperIndex = true;
    stream->superIndexDuration = duration;
    stream->superIndexChunkRoom = chunkRoom;
    return S_OK;
}

HRESULT ReadStreamList(Span list, uint64_t fileSize, AviStreamHeaders* stream) {
    ChunkWalker walker(list);
    ChunkView chunk;
    bool haveHeader = false;
    while (walker.Next(&chunk)) {
        if (chunk.fcc == riff::kStrh) {
            // The last field (rcFrame) is missing from some writers' headers.
            if (chunk.body.size < offsetof(riff::StreamHeader, frame)) return AVIERR_BADFORMAT;
            CopyPrefix(chunk.body, &stream->header);
            haveHeader = true;
        } else if (chunk.fcc == riff::Fourcc('s', 't', 'r', 'n')) {
            const char* text = reinterpret_cast<const char*>(chunk.body.data);
            stream->name.assign(text, strnlen(text, chunk.body.size));
        } else if (chunk.fcc == riff::kIndx) {
            HRESULT hr = ReadSuperIndex(chunk.body, fileSize, stream);
            if (FAILED(hr)) return hr;
        }
    }
    if (walker.Malformed() || !haveHeader) return AVIERR_BADFORMAT;
    return S_OK;
}

HRESULT ReadHeaderList(Span list, uint64_t fileSize, AviFileHeaders* headers) {
    ChunkWalker walker(list);
    ChunkView chunk;
    bool haveMain = false;
    while (walker.Next(&chunk)) {
        uint32_t type = 0;
        Span body;
        if (chunk.fcc == riff::kAvih) {
            if (chunk.body.size < sizeof(riff::MainHeader)) return AVIERR_BADFORMAT;
            CopyPrefix(chunk.body, &headers->main);
            haveMain = true;
        } else if (ListBody(chunk, &type, &body) && type == riff::kStrl) {
            if (headers->streams.size() == kMaxStreams) return AVIERR_BADFORMAT;
            AviStreamHeaders stream;
            HRESULT hr = ReadStreamList(body, fileSize, &stream);
            if (FAILED(hr)) return hr;
            headers->streams.push_back(std::move(stream));
        } else if (ListBody(chunk, &type, &body) && type == riff::kOdml) {
            ChunkWalker odml(body);
            ChunkView inner;
            while (odml.Next(&inner)) {
                if (inner.fcc != riff::kDmlh) continue;
                if (inner.body.size < sizeof(uint32_t)) return AVIERR_BADFORMAT;
                std::memcpy(&headers->extendedTotalFrames, inner.body.data, sizeof(uint32_t));
                headers->hasExtendedHeader = true;
            }
            if (odml.Malformed()) return AVIERR_BADFORMAT;
        }
    }
    if (walker.Malformed() || !haveMain) return AVIERR_BADFORMAT;
    return S_OK;
}

bool ReadListHeader(const ByteSource& source, uint64_t offset, riff::ListHeader* header) {
    return source.Read(offset, header, sizeof *header);
}

// The chunks after the first RIFF: OpenDML 'AVIX' extensions, each inside the file.
HRESULT CountExtensionRiffs(const ByteSource& source, uint64_t offset, uint32_t* count) {
    const uint64_t size = source.Size();
    while (offset <= size && size - offset >= sizeof(riff::ChunkHeader)) {
        riff::ListHeader header{};
        if (!source.Read(offset, &header, sizeof(riff::ChunkHeader))) return AVIERR_FILEREAD;
        if (header.fcc != riff::kRiff) break;  // trailing data after the RIFFs is not ours
        if (header.size < sizeof(uint32_t) || !ReadListHeader(source, offset, &header))
            return AVIERR_BADFORMAT;
        if (header.type != riff::kAvix) return AVIERR_BADFORMAT;
        const uint64_t end = offset + sizeof(riff::ChunkHeader) + header.size;
        if (end > size) return AVIERR_FILEREAD;
        ++*count;
        offset += Padded(end - offset);  // past the size, when the last pad byte is missing
    }
    return S_OK;
}

// The stream a data chunk id ('00dc', '01wb') names, or -1.
int StreamOfChunk(uint32_t chunkId) {
    const int tens = int(chunkId & 0xFF) - '0';
    const int ones = int((chunkId >> 8) & 0xFF) - '0';
    if (tens < 0 || tens > 9 || ones < 0 || ones > 9) return -1;
    return tens * 10 + ones;
}

// The 'idx1' of the first RIFF, counted by stream. Only the chunk headers of the RIFF's
// top level are read to find it; a file without one keeps its counts at 0.
HRESULT CountLegacyIndex(const ByteSource& source, uint64_t offset, uint64_t riffEnd, AviFileHeaders* headers) {
    constexpr size_t kEntriesPerRead = 4096;
    while (riffEnd - offset >= sizeof(riff::ChunkHeader)) {
        riff::ChunkHeader chunk{};
        if (!source.Read(offset, &chunk, sizeof chunk)) return AVIERR_FILEREAD;
        const uint64_t body = offset + sizeof chunk;
        if (chunk.size > riffEnd - body) break;  // a cut chunk ends the walk, as a reader would
        if (chunk.fcc == riff::kIdx1) {
            headers->hasLegacyIndex = true;
            std::vector<riff::OldIndexEntry> entries;
            uint64_t left = chunk.size / sizeof(riff::OldIndexEntry);
            uint64_t at = body;
            while (left > 0) {
                const size_t n = left < kEntriesPerRead ? size_t(left) : kEntriesPerRead;
                entries.resize(n);
                if (!source.Read(at, entries.data(), n * sizeof(riff::OldIndexEntry))) return AVIERR_FILEREAD;
                for (const riff::OldIndexEntry& entry : entries) {
                    const int stream = StreamOfChunk(entry.chunkId);
                    if (stream >= 0 && size_t(stream) < headers->streams.size())
                        ++headers->streams[size_t(stream)].legacyIndexChunks;
                }
                left -= n;
                at += n * sizeof(riff::OldIndexEntry);
            }
            return S_OK;
        }
        offset = body + Padded(chunk.size);
    }
    return S_OK;
}

}  // namespace

uint32_t AviStreamHeaders::Length(bool fileHasLegacyIndex) const {
    if (header.sampleSize != 0) return header.length;
    uint64_t indexed = 0;
    if (hasSuperIndex) {
        indexed = superIndexChunkRoom;
    } else if (fileHasLegacyIndex) {
        indexed = legacyIndexChunks;
    } else {
        return header.length;
    }
    if (header.length == 0 || header.length > indexed) return indexed < UINT32_MAX ? uint32_t(indexed) : UINT32_MAX;
    return header.length;
}

bool MemoryByteSource::Read(uint64_t offset, void* data, size_t size) const {
    if (offset > size_ || size > size_ - offset) return false;
    if (size == 0) return true;
    std::memcpy(data, data_ + offset, size);
    return true;
}

uint32_t AviFileHeaders::TotalFrames() const {
    // The picture stream: the first video stream, else (a type-1 file's single interleaved
    // stream) the first stream.
    const AviStreamHeaders* picture = streams.empty() ? nullptr : &streams.front();
    for (const AviStreamHeaders& stream : streams) {
        if (stream.header.fccType == riff::kVids) {
            picture = &stream;
            break;
        }
    }
    AviStreamHeaders counted;
    counted.header.length = hasExtendedHeader ? extendedTotalFrames : main.totalFrames;
    if (!picture) return counted.header.length;
    counted.hasSuperIndex = picture->hasSuperIndex;
    counted.superIndexChunkRoom = picture->superIndexChunkRoom;
    counted.legacyIndexChunks = picture->legacyIndexChunks;
    return counted.Length(hasLegacyIndex);
}

HRESULT ReadAviHeaders(const ByteSource& source, AviFileHeaders* headers) {
    *headers = AviFileHeaders{};
    const uint64_t size = source.Size();
    riff::ListHeader riffHeader;
    if (!ReadListHeader(source, 0, &riffHeader)) return AVIERR_BADFORMAT;
    if (riffHeader.fcc != riff::kRiff || riffHeader.type != riff::kAvi) return AVIERR_BADFORMAT;
    if (riffHeader.size < sizeof(uint32_t)) return AVIERR_BADFORMAT;
    const uint64_t riffEnd = sizeof(riff::ChunkHeader) + uint64_t{riffHeader.size};
    if (riffEnd > size) return AVIERR_FILEREAD;

    // The header list is the first chunk of the RIFF, after optional JUNK.
    uint64_t offset = sizeof riffHeader;
    while (true) {
        riff::ListHeader list{};
        if (riffEnd - offset < sizeof(riff::ChunkHeader)) return AVIERR_BADFORMAT;
        if (!source.Read(offset, &list, sizeof(riff::ChunkHeader))) return AVIERR_FILEREAD;
        const uint64_t bodyStart = offset + sizeof(riff::ChunkHeader);
        if (list.size > riffEnd - bodyStart) return AVIERR_BADFORMAT;
        if (list.fcc == riff::kJunk) {
            offset = bodyStart + Padded(list.size);
            continue;
        }
        if (list.fcc != riff::kList || list.size < sizeof(uint32_t)) return AVIERR_BADFORMAT;
        if (!ReadListHeader(source, offset, &list) || list.type != riff::kHdrl) return AVIERR_BADFORMAT;
        if (list.size > kMaxHeaderListBytes) return AVIERR_BADFORMAT;
        // An empty header list holds no main header.
        if (list.size == sizeof(uint32_t)) return AVIERR_BADFORMAT;
        std::vector<uint8_t> bytes(list.size - sizeof(uint32_t));
        if (!source.Read(bodyStart + sizeof(uint32_t), bytes.data(), bytes.size())) return AVIERR_FILEREAD;
        HRESULT hr = ReadHeaderList({bytes.data(), bytes.size()}, size, headers);
        if (SUCCEEDED(hr)) hr = CountLegacyIndex(source, bodyStart + Padded(list.size), riffEnd, headers);
        if (FAILED(hr)) {
            *headers = AviFileHeaders{};
            return hr;
        }
        break;
    }
    headers->riffCount = 1;
    HRESULT hr = CountExtensionRiffs(source, Padded(riffEnd), &headers->riffCount);
    if (FAILED(hr)) {
        *headers = AviFileHeaders{};
        return hr;
    }
    return S_OK;
}

}  // namespace dvavifile
