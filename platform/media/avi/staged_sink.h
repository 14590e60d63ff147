// StagedSink: the output side of the AVI writer. Small records are staged in one buffer and
// reach the sink in one call; large payloads go to the sink straight from the caller's memory.
// The first sink failure is latched: nothing is written after it and every call reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/avi/avi_writer_types.h"

namespace dvmedia {

class StagedSink {
public:
    explicit StagedSink(PositionedWrite sink);

    bool HasSink() const { return static_cast<bool>(sink_); }
    int Status() const { return status_; }
    // End of the file as laid out, staged bytes included.
    uint64_t End() const { return end_; }
    // End of the furthest delivery the sink took.
    uint64_t Delivered() const { return delivered_; }

    // Grows the staging buffer up front so that staging never allocates while chunks stream.
    void Reserve(size_t bytes) { staged_.reserve(bytes); }
    // Appends at End(), held until the next Flush or Append. May throw std::bad_alloc.
    void Stage(const void* data, size_t size);
    template <class Record>
    void StageRecord(const Record& record) { Stage(&record, sizeof record); }
    void StageZeros(size_t size);

    // Delivers the staged bytes, then `data` itself at End() without copying it.
    int Append(const void* data, size_t size);
    int Flush();
    // Rewrites bytes already laid out; the range must lie before the staged bytes.
    int WriteAt(uint64_t offset, const void* data, size_t size);
    // Latches `error` as if the sink had failed.
    int Fail(int error);
    // Writes to the sink even after a failure, for rewriting bytes that landed; the latched
    // status stays as it was. 0, or the sink's failure.
    int WriteAtAfterFailure(uint64_t offset, const void* data, size_t size);

private:
    int Deliver(uint64_t offset, const void* data, size_t size);

    PositionedWrite sink_;
    std::vector<uint8_t> staged_;
    uint64_t stagedAt_ = 0;   // file offset of staged_[0]
    uint64_t end_ = 0;
    uint64_t delivered_ = 0;
    int status_ = 0;
};

}  // namespace dvmedia
