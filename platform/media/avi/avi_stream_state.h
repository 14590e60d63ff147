// AviStreamState: what the writer tracks for one stream while chunks arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/avi/avi_writer_types.h"
#include "platform/support/riff_layout.h"

namespace dvmedia {

namespace riff = dvsupport::riff;

struct AviStreamState {
    AviStreamState(unsigned number, const AviStreamDesc& desc);

    // Stream units a chunk of `bytes` adds: one frame, or its sample frames when the stream
    // has a sample size (PCM).
    uint64_t UnitsOf(size_t bytes) const { return sampleSize != 0 ? bytes / sampleSize : 1; }

    uint32_t chunkId;         // 'NNdc' or 'NNwb'
    uint32_t indexId;         // 'ixNN'
    uint32_t sampleSize;
    bool isVideo;

    uint32_t chunks = 0;
    uint64_t units = 0;            // whole file
    uint64_t unitsInFirstRiff = 0;
    uint64_t unitsInRiff = 0;      // the RIFF being written
    uint32_t largestChunk = 0;
    std::vector<riff::StdIndexEntry> riffIndex;       // the RIFF being written; capacity kept
    std::vector<riff::SuperIndexEntry> superIndex;    // one per closed RIFF holding chunks
};

}  // namespace dvmedia
