// A media stream's streaming thread: runs the stream's pending sample updates one after
// another, in the order they were asked for. The thread initialises COM for itself, since the
// updates call the samples' COM objects.
//
// The thread keeps the queue alive on its own: the stream that owns the handle may go while
// an update still runs (its sample holding the last reference), even on the thread itself.
// Stop lets the queued jobs finish and ends the thread without waiting for it. The thread
// keeps the server it runs in loaded until it ends: the caller may close its apartment while
// the last job still lets go of its references.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/support/object_lifetime.h"

namespace dvamstream {

class StreamingThread {
public:
    StreamingThread() = default;
    ~StreamingThread() { Stop(); }
    StreamingThread(const StreamingThread&) = delete;
    StreamingThread& operator=(const StreamingThread&) = delete;

    // False when no thread could be started.
    bool Post(std::function<void()> job);
    void Stop();

private:
    struct Queue {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
    };
    static void Run(std::shared_ptr<Queue> queue, dvsupport::ServerHold hold);

    std::mutex lock_;
    std::shared_ptr<Queue> queue_;
};

}  // namespace dvamstream
