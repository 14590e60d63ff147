#include "platform/amstream/streaming_thread.h"

#include <objbase.h>

#include <system_error>
#include <thread>

namespace dvamstream {

// The hold goes as the thread's last act, after its own apartment has closed.
void StreamingThread::Run(std::shared_ptr<Queue> queue, [[maybe_unused]] dvsupport::ServerHold hold) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock<std::mutex> guard(queue->lock);
    while (true) {
        queue->wake.wait(guard, [&] { return queue->stopping || !queue->jobs.empty(); });
        if (queue->jobs.empty()) break;
        std::function<void()> job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
        guard.unlock();
        job();
        job = nullptr;  // its references go here, on this thread, outside the lock
        guard.lock();
    }
    guard.unlock();
    CoUninitialize();
}

bool StreamingThread::Post(std::function<void()> job) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!queue_) {
        auto queue = std::make_shared<Queue>();
        try {
            dvsupport::ServerHold hold(reinterpret_cast<const void*>(&StreamingThread::Run));
            std::thread(&StreamingThread::Run, queue, std::move(hold)).detach();
        } catch (const std::system_error&) {
            return false;
        }
        queue_ = std::move(queue);
    }
    {
        std::lock_guard<std::mutex> queueGuard(queue_->lock);
        queue_->jobs.push_back(std::move(job));
    }
    queue_->wake.notify_one();
    return true;
}

void StreamingThread::Stop() {
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue = std::move(queue_);
    }
    if (!queue) return;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->stopping = true;
    }
    queue->wake.notify_one();
}

}  // namespace dvamstream
