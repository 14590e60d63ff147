#include "platform/media/avi/avi_writer.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <utility>

#include "platform/media/avi/avi_stream_check.h"

namespace dvmedia {

namespace riff = dvsupport::riff;
namespace {

// Payloads up to this size (sound blocks) are copied next to their chunk header so that the
// pair reaches the sink in one call; larger ones (DV frames) are passed through untouched.
constexpr size_t kCoalesceBytes = 16 * 1024;
// Staged bytes never exceed one coalesced chunk plus a few headers and pad bytes.
constexpr size_t kStageBytes = kCoalesceBytes + 256;

constexpr uint64_t kChunkHeaderBytes = sizeof(riff::ChunkHeader);
constexpr uint64_t kStdIndexHeadBytes = kChunkHeaderBytes + sizeof(riff::StdIndexHeader);
constexpr uint64_t kOldIndexHeadBytes = kChunkHeaderBytes;
constexpr uint32_t kMaxChunkBytes = 0x7FFFFFFF;   // bit 31 of a standard index size is a flag

uint64_t Even(uint64_t n) { return n + (n & 1); }

template <class Body>
int Guarded(StagedSink& out, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return out.Fail(-ENOMEM);
    } catch (...) {
        return out.Fail(-EIO);
    }
}

// Grows `v` ahead of need so that the push_back after a chunk reaches the sink cannot throw.
template <class T>
void EnsureRoomForOne(std::vector<T>& v) {
    if (v.size() == v.capacity()) v.reserve(std::max<size_t>(256, v.capacity() * 2));
}

}  // namespace

AviWriter::AviWriter(PositionedWrite sink, AviWriterConfig config)
    : config_(config), out_(std::move(sink)) {}

int AviWriter::Begin(const std::vector<AviStreamDesc>& streams, uint32_t microSecPerFrame) noexcept {
    return Guarded(out_, [&] { return BeginChecked(streams, microSecPerFrame); });
}

int AviWriter::WriteChunk(unsigned stream, const void* data, size_t size, bool keyframe) noexcept {
    return Guarded(out_, [&] { return WriteChunkChecked(stream, data, size, keyframe); });
}

int AviWriter::Finish() noexcept {
    return Guarded(out_, [&] { return FinishChecked(); });
}

uint64_t AviWriter::BytesWritten() const { return out_.End(); }

int AviWriter::Status() const { return out_.Status(); }

uint32_t AviWriter::ChunkCount(unsigned stream) const {
    return stream < streams_.size() ? streams_[stream].chunks : 0;
}

int AviWriter::BeginChecked(const std::vector<AviStreamDesc>& streams, uint32_t microSecPerFrame) {
    if (const int status = out_.Status(); status < 0) return status;
    if (phase_ != Phase::kIdle || !out_.HasSink()) return -EINVAL;
    if (const int r = CheckAviConfig(config_); r < 0) return r;
    if (const int r = CheckAviStreams(streams, microSecPerFrame); r < 0) return r;

    auto header = std::make_unique<AviHeaderBlock>(streams, microSecPerFrame, config_.maxRiffs);
    // The first RIFF, holding only the header, one chunk and one entry in each index.
    const uint64_t emptyRiffOverhead = header->Size() + kChunkHeaderBytes + 1 +
                                       kStdIndexHeadBytes + sizeof(riff::StdIndexEntry) +
                                       kOldIndexHeadBytes + sizeof(riff::OldIndexEntry);
    if (config_.riffLimit <= emptyRiffOverhead) return -EINVAL;

    std::vector<AviStreamState> states;
    states.reserve(streams.size());
    for (size_t i = 0; i < streams.size(); ++i) {
        states.emplace_back(static_cast<unsigned>(i), streams[i]);
        states.back().superIndex.reserve(config_.maxRiffs);
        if (videoStream_ < 0 && states.back().isVideo) videoStream_ = static_cast<int>(i);
    }
    out_.Reserve(kStageBytes);

    header_ = std::move(header);
    streams_ = std::move(states);
    maxChunkBytes_ = std::min<uint64_t>(config_.riffLimit - emptyRiffOverhead, kMaxChunkBytes);
    riffCount_ = 1;
    riffStart_ = 0;
    moviListStart_ = header_->MoviListOffset();
    firstRiffSize_ = static_cast<uint32_t>(header_->Size() - 8);
    firstMoviSize_ = sizeof(uint32_t);
    phase_ = Phase::kWriting;
    const int r = RewriteHeader();
    if (r == 0) wholeEnd_ = out_.End();
    return r;
}

int AviWriter::WriteChunkChecked(unsigned stream, const void* data, size_t size, bool keyframe) {
    if (const int status = out_.Status(); status < 0) return status;
    if (phase_ == Phase::kFinished) return -EPIPE;
    if (phase_ != Phase::kWriting) return -EINVAL;
    if (const int r = CheckChunk(stream, data, size); r < 0) return r;
    AviStreamState& state = streams_[stream];
    if (const int r = ReserveIndexRoom(state); r < 0) return r;

    if (!FitsInCurrentRiff(stream, Even(size))) {
        if (riffCount_ >= config_.maxRiffs) return -ENOSPC;
        if (const int r = StartExtensionRiff(); r < 0) return r;
    }
    return EmitChunk(state, data, size, keyframe);
}

int AviWriter::CheckChunk(unsigned stream, const void* data, size_t size) const {
    if (stream >= streams_.size()) return -EINVAL;
    if (data == nullptr && size != 0) return -EINVAL;
    if (size > maxChunkBytes_) return -EFBIG;
    const AviStreamState& state = streams_[stream];
    if (state.sampleSize != 0 && size % state.sampleSize != 0) return -EINVAL;
    if (state.units + state.UnitsOf(size) > std::numeric_limits<uint32_t>::max()) return -EOVERFLOW;
    return 0;
}

int AviWriter::ReserveIndexRoom(AviStreamState& state) {
    try {
        EnsureRoomForOne(state.riffIndex);
        if (riffCount_ == 1) EnsureRoomForOne(oldIndex_);
    } catch (const std::bad_alloc&) {
        return -ENOMEM;   // nothing written yet: refuse this chunk only
    }
    return 0;
}

uint64_t AviWriter::IndexBytesWith(unsigned stream) const {
    uint64_t bytes = 0;
    for (size_t i = 0; i < streams_.size(); ++i) {
        const uint64_t entries = streams_[i].riffIndex.size() + (i == stream ? 1 : 0);
        if (entries != 0) bytes += kStdIndexHeadBytes + entries * sizeof(riff::StdIndexEntry);
    }
    if (riffCount_ == 1) bytes += kOldIndexHeadBytes + (oldIndex_.size() + 1) * sizeof(riff::OldIndexEntry);
    return bytes;
}

// The RIFF must still hold its indexes once the chunk is in, so they count against the limit.
bool AviWriter::FitsInCurrentRiff(unsigned stream, uint64_t paddedSize) const {
    const uint64_t riffBytes = out_.End() - riffStart_;
    return riffBytes + kChunkHeaderBytes + paddedSize + IndexBytesWith(stream) <= config_.riffLimit;
}

int AviWriter::EmitChunk(AviStreamState& state, const void* data, size_t size, bool keyframe) {
    const uint64_t headerAt = out_.End();
    out_.StageRecord(riff::ChunkHeader{state.chunkId, static_cast<uint32_t>(size)});
    int r;
    if (size <= kCoalesceBytes) {
        out_.Stage(data, size);
        out_.StageZeros(size & 1);
        r = out_.Flush();
        if (r == 0) wholeEnd_ = out_.End();
    } else {
        r = out_.Append(data, size);
        if (r == 0) wholeEnd_ = out_.End();
        out_.StageZeros(size & 1);   // goes out with the next chunk header
    }
    if (r < 0) return r;

    const auto size32 = static_cast<uint32_t>(size);
    if (riffCount_ == 1) {
        oldIndex_.push_back({state.chunkId, keyframe ? riff::kAviifKeyframe : 0u,
                             static_cast<uint32_t>(headerAt - (moviListStart_ + 8)), size32});
    }
    state.riffIndex.push_back({static_cast<uint32_t>(headerAt + kChunkHeaderBytes - moviListStart_),
                               keyframe ? size32 : size32 | riff::kStdIndexDeltaFrame});
    const uint64_t units = state.UnitsOf(size);
    state.units += units;
    state.unitsInRiff += units;
    if (riffCount_ == 1) state.unitsInFirstRiff += units;
    state.largestChunk = std::max(state.largestChunk, size32);
    ++state.chunks;
    return 0;
}

int AviWriter::StartExtensionRiff() {
    if (const int r = CloseRiff(); r < 0) return r;
    if (riffCount_ == 1) {
        if (const int r = RewriteHeader(); r < 0) return r;
    }
    riffStart_ = out_.End();
    moviListStart_ = riffStart_ + sizeof(riff::ListHeader);
    // Sizes of an empty RIFF; PatchExtensionRiffSizes sets the real ones when it closes.
    out_.StageRecord(riff::ListHeader{riff::kRiff, 4 + sizeof(riff::ListHeader), riff::kAvix});
    out_.StageRecord(riff::ListHeader{riff::kList, 4, riff::kMovi});
    ++riffCount_;
    return 0;
}

int AviWriter::CloseRiff() {
    if (const int r = WriteStandardIndexes(); r < 0) return r;
    const auto moviSize = static_cast<uint32_t>(out_.End() - (moviListStart_ + 8));
    if (riffCount_ > 1) return PatchExtensionRiffSizes(moviSize);
    firstMoviSize_ = moviSize;
    const int r = WriteOldIndex();
    firstRiffSize_ = static_cast<uint32_t>(out_.End() - 8);
    return r;
}

// One 'ixNN' per stream at the end of this RIFF's 'movi', and its entry in the super index.
int AviWriter::WriteStandardIndexes() {
    for (AviStreamState& state : streams_) {
        if (state.riffIndex.empty()) continue;
        const uint64_t at = out_.End();
        const auto entries = static_cast<uint32_t>(state.riffIndex.size());
        const uint32_t body = sizeof(riff::StdIndexHeader) + entries * sizeof(riff::StdIndexEntry);
        out_.StageRecord(riff::ChunkHeader{state.indexId, body});
        riff::StdIndexHeader head{};
        head.longsPerEntry = sizeof(riff::StdIndexEntry) / 4;
        head.indexType = riff::kIndexOfChunks;
        head.entriesInUse = entries;
        head.chunkId = state.chunkId;
        head.baseOffset = moviListStart_;
        out_.StageRecord(head);
        const int r = out_.Append(state.riffIndex.data(), entries * sizeof(riff::StdIndexEntry));
        if (r < 0) return r;
        state.superIndex.push_back({at, static_cast<uint32_t>(kChunkHeaderBytes + body),
                                    static_cast<uint32_t>(state.unitsInRiff)});
        state.riffIndex.clear();
        state.unitsInRiff = 0;
    }
    return 0;
}

int AviWriter::WriteOldIndex() {
    const size_t bytes = oldIndex_.size() * sizeof(riff::OldIndexEntry);
    out_.StageRecord(riff::ChunkHeader{riff::kIdx1, static_cast<uint32_t>(bytes)});
    const int r = out_.Append(oldIndex_.data(), bytes);
    std::vector<riff::OldIndexEntry>().swap(oldIndex_);   // only the first RIFF has one
    return r;
}

int AviWriter::PatchExtensionRiffSizes(uint32_t moviSize) {
    if (const int r = out_.Flush(); r < 0) return r;
    const riff::ListHeader heads[2] = {
        {riff::kRiff, static_cast<uint32_t>(out_.End() - riffStart_ - 8), riff::kAvix},
        {riff::kList, moviSize, riff::kMovi},
    };
    return out_.WriteAt(riffStart_, heads, sizeof heads);
}

void AviWriter::CountStreams(const std::vector<AviStreamState>& streams, AviFileTotals* totals) const {
    uint32_t largest = 0;
    for (const AviStreamState& state : streams) largest = std::max(largest, state.largestChunk);
    totals->suggestedBufferSize = largest != 0 ? largest + static_cast<uint32_t>(kChunkHeaderBytes) : 0;
    if (videoStream_ >= 0) {
        const AviStreamState& video = streams[videoStream_];
        totals->videoFramesInFirstRiff = static_cast<uint32_t>(video.unitsInFirstRiff);
        totals->videoFramesTotal = static_cast<uint32_t>(video.units);
    }
}

int AviWriter::RewriteHeader() {
    AviFileTotals totals;
    totals.riffSize = firstRiffSize_;
    totals.moviSize = firstMoviSize_;
    CountStreams(streams_, &totals);
    if (videoStream_ >= 0) {
        const AviStreamState& video = streams_[videoStream_];
        const double seconds = static_cast<double>(video.units) * header_->MicroSecPerFrame() / 1e6;
        if (seconds > 0) {
            const double rate = static_cast<double>(out_.End()) / seconds;
            totals.maxBytesPerSec = static_cast<uint32_t>(std::min(rate + 1.0, 4294967295.0));
        }
    }
    header_->Build(totals, streams_, headerBytes_);
    if (out_.End() == 0) return out_.Append(headerBytes_.data(), headerBytes_.size());
    return out_.WriteAt(0, headerBytes_.data(), headerBytes_.size());
}

int AviWriter::DescribeWhatLanded() noexcept {
    try {
        return DescribeWhatLandedChecked();
    } catch (...) {
        return -ENOMEM;
    }
}

int AviWriter::DescribeWhatLandedChecked() {
    if (out_.Status() == 0 || phase_ == Phase::kIdle || !header_) return -EINVAL;
    if (wholeEnd_ < header_->Size()) return -EINVAL;   // the header itself never landed

    // The RIFF being written (or closed) when the sink failed has no index that can be
    // trusted: its entries leave the super index. Its chunks still count: a reader walks
    // the RIFF's 'movi' to them, as it does a file without indexes.
    std::vector<AviStreamState> landed = streams_;
    for (AviStreamState& state : landed) {
        auto& super = state.superIndex;
        super.erase(std::remove_if(super.begin(), super.end(),
                                   [&](const riff::SuperIndexEntry& e) { return e.offset >= riffStart_; }),
                    super.end());
    }
    // A chunk header that landed without its payload becomes the header of a JUNK chunk
    // over what landed after it, which readers skip.
    uint64_t end = wholeEnd_;
    if (out_.Delivered() >= wholeEnd_ + kChunkHeaderBytes &&
        out_.Delivered() - wholeEnd_ - kChunkHeaderBytes <= kMaxChunkBytes) {
        const riff::ChunkHeader junk{riff::kJunk, static_cast<uint32_t>(out_.Delivered() - wholeEnd_ - kChunkHeaderBytes)};
        if (const int r = out_.WriteAtAfterFailure(wholeEnd_, &junk, sizeof junk); r < 0) return r;
        end = out_.Delivered();
    }
    AviFileTotals totals;
    if (riffCount_ == 1) {
        totals.riffSize = static_cast<uint32_t>(end - 8);
        totals.moviSize = static_cast<uint32_t>(end - (moviListStart_ + 8));
        totals.hasIndex = false;
    } else {
        totals.riffSize = firstRiffSize_;
        totals.moviSize = firstMoviSize_;
    }
    CountStreams(landed, &totals);
    header_->Build(totals, landed, headerBytes_);
    if (const int r = out_.WriteAtAfterFailure(0, headerBytes_.data(), headerBytes_.size()); r < 0) return r;

    // An extension RIFF whose headers landed keeps a valid RIFF structure around its chunks.
    if (riffCount_ > 1 && wholeEnd_ >= moviListStart_ + sizeof(riff::ListHeader)) {
        const riff::ListHeader heads[2] = {
            {riff::kRiff, static_cast<uint32_t>(end - riffStart_ - 8), riff::kAvix},
            {riff::kList, static_cast<uint32_t>(end - (moviListStart_ + 8)), riff::kMovi},
        };
        return out_.WriteAtAfterFailure(riffStart_, heads, sizeof heads);
    }
    return 0;
}

int AviWriter::FinishChecked() {
    if (const int status = out_.Status(); status < 0) return status;
    if (phase_ == Phase::kIdle) return -EINVAL;
    if (phase_ == Phase::kFinished) return 0;
    phase_ = Phase::kFinished;
    if (const int r = CloseRiff(); r < 0) return r;
    if (const int r = RewriteHeader(); r < 0) return r;
    return out_.Flush();
}

}  // namespace dvmedia
