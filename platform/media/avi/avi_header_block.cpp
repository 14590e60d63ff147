#include "platform/media/avi/avi_header_block.h"

#include <cstring>

#include "platform/support/riff_layout.h"

namespace dvmedia {

namespace riff = dvsupport::riff;
namespace {

constexpr size_t kOdmlListBytes =
    sizeof(riff::ListHeader) + sizeof(riff::ChunkHeader) + sizeof(riff::ExtendedHeader);
constexpr size_t kAvihChunkBytes = sizeof(riff::ChunkHeader) + sizeof(riff::MainHeader);

size_t Even(size_t n) { return n + (n & 1); }

void Put(std::vector<uint8_t>& out, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

template <class Record>
void PutRecord(std::vector<uint8_t>& out, const Record& record) {
    Put(out, &record, sizeof record);
}

void PutZeros(std::vector<uint8_t>& out, size_t size) { out.resize(out.size() + size, 0); }

void PutChunkHeader(std::vector<uint8_t>& out, uint32_t fcc, size_t size) {
    PutRecord(out, riff::ChunkHeader{fcc, static_cast<uint32_t>(size)});
}

void PutListHeader(std::vector<uint8_t>& out, uint32_t fcc, size_t size, uint32_t type) {
    PutRecord(out, riff::ListHeader{fcc, static_cast<uint32_t>(size), type});
}

}  // namespace

AviHeaderBlock::AviHeaderBlock(const std::vector<AviStreamDesc>& streams,
                               uint32_t microSecPerFrame, uint32_t maxRiffs)
    : streams_(streams), microSecPerFrame_(microSecPerFrame), maxRiffs_(maxRiffs) {
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (streams_[i].fccType == riff::kVids) {
            videoStream_ = static_cast<int>(i);
            break;
        }
    }
    hdrlBytes_ = sizeof(riff::ListHeader) + kAvihChunkBytes + kOdmlListBytes;
    for (const AviStreamDesc& desc : streams_) hdrlBytes_ += StreamListBytes(desc);
    // JUNK needs its own 8-byte header, so the gap before 'movi' is at least that.
    const uint64_t junkStart = sizeof(riff::ListHeader) + hdrlBytes_;
    const uint64_t earliest = junkStart + sizeof(riff::ChunkHeader);
    moviListOffset_ = (earliest + kMoviAlignment - 1) / kMoviAlignment * kMoviAlignment;
}

size_t AviHeaderBlock::SuperIndexBodyBytes() const {
    return sizeof(riff::SuperIndexHeader) + size_t{maxRiffs_} * sizeof(riff::SuperIndexEntry);
}

size_t AviHeaderBlock::StreamListBytes(const AviStreamDesc& desc) const {
    return sizeof(riff::ListHeader) +
           sizeof(riff::ChunkHeader) + sizeof(riff::StreamHeader) +
           sizeof(riff::ChunkHeader) + Even(desc.format.size()) +
           sizeof(riff::ChunkHeader) + SuperIndexBodyBytes();
}

void AviHeaderBlock::Build(const AviFileTotals& totals, const std::vector<AviStreamState>& states,
                           std::vector<uint8_t>& out) const {
    out.clear();
    out.reserve(Size());
    PutListHeader(out, riff::kRiff, totals.riffSize, riff::kAvi);
    PutListHeader(out, riff::kList, hdrlBytes_ - 8, riff::kHdrl);
    PutMainHeader(totals, out);
    for (size_t i = 0; i < streams_.size(); ++i) PutStreamList(streams_[i], states[i], out);
    PutOdmlList(totals, out);
    const size_t junkBody = moviListOffset_ - out.size() - sizeof(riff::ChunkHeader);
    PutChunkHeader(out, riff::kJunk, junkBody);
    PutZeros(out, junkBody);
    PutListHeader(out, riff::kList, totals.moviSize, riff::kMovi);
}

void AviHeaderBlock::PutMainHeader(const AviFileTotals& totals, std::vector<uint8_t>& out) const {
    riff::MainHeader avih{};
    avih.microSecPerFrame = microSecPerFrame_;
    avih.maxBytesPerSec = totals.maxBytesPerSec;
    avih.flags = (totals.hasIndex ? riff::kAvifHasIndex : 0u) | riff::kAvifIsInterleaved;
    avih.totalFrames = totals.videoFramesInFirstRiff;
    avih.streams = static_cast<uint32_t>(streams_.size());
    avih.suggestedBufferSize = totals.suggestedBufferSize;
    if (videoStream_ >= 0) {
        avih.width = static_cast<uint32_t>(streams_[videoStream_].frameWidth);
        avih.height = static_cast<uint32_t>(streams_[videoStream_].frameHeight);
    }
    PutChunkHeader(out, riff::kAvih, sizeof avih);
    PutRecord(out, avih);
}

void AviHeaderBlock::PutStreamList(const AviStreamDesc& desc, const AviStreamState& state,
                                   std::vector<uint8_t>& out) const {
    PutListHeader(out, riff::kList, StreamListBytes(desc) - 8, riff::kStrl);

    riff::StreamHeader strh{};
    strh.fccType = desc.fccType;
    strh.fccHandler = desc.fccHandler;
    strh.scale = desc.scale;
    strh.rate = desc.rate;
    // The whole stream: readers take dwLength as the stream's duration even in OpenDML files;
    // only avih keeps the AVI 1.0 view of the first RIFF.
    strh.length = static_cast<uint32_t>(state.units);
    strh.suggestedBufferSize = state.largestChunk;
    strh.quality = 0xFFFFFFFFu;   // the codec's default quality
    strh.sampleSize = desc.sampleSize;
    if (state.isVideo) strh.frame = {0, 0, desc.frameWidth, desc.frameHeight};
    PutChunkHeader(out, riff::kStrh, sizeof strh);
    PutRecord(out, strh);

    PutChunkHeader(out, riff::kStrf, desc.format.size());
    Put(out, desc.format.data(), desc.format.size());
    PutZeros(out, desc.format.size() & 1);

    riff::SuperIndexHeader indx{};
    indx.longsPerEntry = sizeof(riff::SuperIndexEntry) / 4;
    indx.indexType = riff::kIndexOfIndexes;
    indx.entriesInUse = static_cast<uint32_t>(state.superIndex.size());
    indx.chunkId = state.chunkId;
    PutChunkHeader(out, riff::kIndx, SuperIndexBodyBytes());
    PutRecord(out, indx);
    Put(out, state.superIndex.data(), state.superIndex.size() * sizeof(riff::SuperIndexEntry));
    PutZeros(out, (maxRiffs_ - state.superIndex.size()) * sizeof(riff::SuperIndexEntry));
}

void AviHeaderBlock::PutOdmlList(const AviFileTotals& totals, std::vector<uint8_t>& out) const {
    PutListHeader(out, riff::kList, kOdmlListBytes - 8, riff::kOdml);
    riff::ExtendedHeader dmlh{};
    dmlh.totalFrames = totals.videoFramesTotal;
    PutChunkHeader(out, riff::kDmlh, sizeof dmlh);
    PutRecord(out, dmlh);
}

}  // namespace dvmedia
