// AviHeaderBlock: the start of the file up to the first chunk of the first 'movi': the RIFF
// header, LIST 'hdrl' (avih, one LIST 'strl' per stream with strh, strf and a super index
// 'indx' sized for maxRiffs entries, LIST 'odml' with dmlh), JUNK, and the LIST 'movi' header.
// Its size is fixed at Begin so that rewriting it with final counts never moves a chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/avi/avi_stream_state.h"
#include "platform/media/avi/avi_writer_types.h"

namespace dvmedia {

// Figures of the whole file that the header reports.
struct AviFileTotals {
    uint32_t riffSize = 0;               // size field of the first RIFF
    uint32_t moviSize = 0;               // size field of the first LIST 'movi'
    uint32_t videoFramesInFirstRiff = 0;
    uint32_t videoFramesTotal = 0;
    uint32_t maxBytesPerSec = 0;
    uint32_t suggestedBufferSize = 0;
    bool hasIndex = true;                // avih's AVIF_HASINDEX: the first RIFF ends with idx1
};

class AviHeaderBlock {
public:
    // The 'movi' LIST starts on this boundary, JUNK filling the gap.
    static constexpr uint64_t kMoviAlignment = 2048;

    // `streams` must have passed CheckAviStreams.
    AviHeaderBlock(const std::vector<AviStreamDesc>& streams, uint32_t microSecPerFrame,
                   uint32_t maxRiffs);

    // Bytes from the start of the file to the first chunk of 'movi'.
    uint64_t Size() const { return moviListOffset_ + 12; }
    uint64_t MoviListOffset() const { return moviListOffset_; }
    uint32_t MicroSecPerFrame() const { return microSecPerFrame_; }

    // Replaces `out` with the header as it stands for these counts. May throw std::bad_alloc
    // the first time only: later builds reuse the capacity.
    void Build(const AviFileTotals& totals, const std::vector<AviStreamState>& states,
               std::vector<uint8_t>& out) const;

private:
    size_t StreamListBytes(const AviStreamDesc& desc) const;
    size_t SuperIndexBodyBytes() const;
    void PutMainHeader(const AviFileTotals& totals, std::vector<uint8_t>& out) const;
    void PutStreamList(const AviStreamDesc& desc, const AviStreamState& state,
                       std::vector<uint8_t>& out) const;
    void PutOdmlList(const AviFileTotals& totals, std::vector<uint8_t>& out) const;

    std::vector<AviStreamDesc> streams_;
    uint32_t microSecPerFrame_;
    uint32_t maxRiffs_;
    int videoStream_ = -1;
    uint64_t hdrlBytes_ = 0;          // LIST 'hdrl' with its 12-byte header
    uint64_t moviListOffset_ = 0;
};

}  // namespace dvmedia
