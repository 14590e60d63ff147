// The update state of one stream sample: at most one update pending, its result kept for
// CompletionStatus, and the waits and aborts that CompletionStatus offers. Thread-safe: the
// streaming thread completes what the caller's thread began.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace dvamstream {

class SampleCompletion {
public:
    // S_OK, or MS_E_BUSY while an update is pending.
    HRESULT Begin();
    // Ends the pending update with `status` and signals `event` (if any) after the state is
    // final, so a waiter woken by the event sees the result.
    void Complete(HRESULT status, HANDLE event);
    // Ends an update that finished without going pending (no event is signalled).
    void CompleteAtOnce(HRESULT status);
    // True when an abort has been asked for the pending update.
    bool AbortRequested() const;
    // IStreamSample::CompletionStatus.
    HRESULT Status(DWORD flags, DWORD milliseconds);

private:
    mutable std::mutex lock_;
    std::condition_variable done_;
    bool pending_ = false;
    bool abort_ = false;
    HRESULT status_ = S_OK;
};

}  // namespace dvamstream
