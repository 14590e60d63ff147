#include "platform/media/avi/staged_sink.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

namespace dvmedia {

StagedSink::StagedSink(PositionedWrite sink) : sink_(std::move(sink)) {}

void StagedSink::Stage(const void* data, size_t size) {
    if (size == 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    staged_.insert(staged_.end(), bytes, bytes + size);
    end_ += size;
}

void StagedSink::StageZeros(size_t size) {
    staged_.resize(staged_.size() + size, 0);
    end_ += size;
}

int StagedSink::Flush() {
    if (status_ < 0) return status_;
    if (staged_.empty()) return 0;
    const int result = Deliver(stagedAt_, staged_.data(), staged_.size());
    staged_.clear();
    stagedAt_ = end_;
    return result;
}

int StagedSink::Append(const void* data, size_t size) {
    if (const int result = Flush(); result < 0) return result;
    if (size == 0) return 0;
    const uint64_t offset = end_;
    end_ += size;
    stagedAt_ = end_;
    return Deliver(offset, data, size);
}

int StagedSink::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (status_ < 0) return status_;
    if (offset + size > stagedAt_) return Fail(-EINVAL);
    return Deliver(offset, data, size);
}

int StagedSink::Fail(int error) {
    if (status_ == 0) status_ = error;
    return status_;
}

int StagedSink::WriteAtAfterFailure(uint64_t offset, const void* data, size_t size) {
    try {
        const int result = sink_(offset, data, size);
        return result < 0 ? result : 0;
    } catch (...) {
        return -EIO;
    }
}

int StagedSink::Deliver(uint64_t offset, const void* data, size_t size) {
    if (status_ < 0) return status_;
    int result;
    try {
        result = sink_(offset, data, size);
    } catch (...) {
        // The sink is foreign code; its exception must not unwind through the filter.
        result = -EIO;
    }
    if (result < 0) {
        status_ = result;
    } else {
        delivered_ = std::max(delivered_, offset + size);
    }
    return status_;
}

}  // namespace dvmedia
