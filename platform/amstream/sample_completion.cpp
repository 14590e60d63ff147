#include "platform/amstream/sample_completion.h"

#include <mmstream.h>

#include <chrono>

namespace dvamstream {

HRESULT SampleCompletion::Begin() {
    std::lock_guard<std::mutex> guard(lock_);
    if (pending_) return MS_E_BUSY;
    pending_ = true;
    abort_ = false;
    return S_OK;
}

void SampleCompletion::Complete(HRESULT status, HANDLE event) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        status_ = abort_ ? E_ABORT : status;
        pending_ = false;
    }
    done_.notify_all();
    if (event) SetEvent(event);
}

void SampleCompletion::CompleteAtOnce(HRESULT status) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        status_ = status;
        pending_ = false;
    }
    done_.notify_all();
}

bool SampleCompletion::AbortRequested() const {
    std::lock_guard<std::mutex> guard(lock_);
    return abort_;
}

HRESULT SampleCompletion::Status(DWORD flags, DWORD milliseconds) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!pending_) return status_;
    if (flags & (COMPSTAT_ABORT | COMPSTAT_NOUPDATEOK)) abort_ = true;
    if (!(flags & COMPSTAT_WAIT)) return MS_S_PENDING;
    auto finished = [this] { return !pending_; };
    if (milliseconds == INFINITE) {
        done_.wait(guard, finished);
    } else if (!done_.wait_for(guard, std::chrono::milliseconds(milliseconds), finished)) {
        return MS_S_PENDING;
    }
    return status_;
}

}  // namespace dvamstream
