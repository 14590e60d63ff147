#include "platform/user/message_queue.h"

#include "platform/user/window_tree.h"
#include "platform/win32/thread_end.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace dvuser {
namespace {

constexpr DWORD kErrorInvalidThreadId = 1444;  // ERROR_INVALID_THREAD_ID
constexpr DWORD kErrorNotEnoughQuota = 1816;   // ERROR_NOT_ENOUGH_QUOTA

struct Queue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<MSG> messages;
    HWND active = nullptr;
};

struct QueueTable {
    std::mutex lock;
    std::map<DWORD, std::shared_ptr<Queue>> queues;
};

QueueTable& Table() {
    static QueueTable* table = new QueueTable;
    return *table;
}

std::shared_ptr<Queue> QueueOf(DWORD thread) {
    QueueTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.queues.find(thread);
    return it == t.queues.end() ? nullptr : it->second;
}

// Lives as long as the thread: its end takes the thread's windows and queue with it. A
// CreateThread thread ends them before its handle is signalled (the thread-end hook); any
// other thread when its thread-local objects go.
struct ThreadQueueOwner {
    DWORD thread = 0;
    void End() {
        if (!thread) return;
        WindowTree::Instance().DestroyThreadWindows(thread);
        QueueTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        t.queues.erase(thread);
        thread = 0;
    }
    ~ThreadQueueOwner() { End(); }
};

thread_local ThreadQueueOwner t_owner;

void EndThisThreadsQueue() { t_owner.End(); }

std::shared_ptr<Queue> OwnQueue() {
    static const bool hooked = (dvwin32::SetThreadEndHook(&EndThisThreadsQueue), true);
    (void)hooked;
    ThreadQueueOwner& owner = t_owner;
    const DWORD self = GetCurrentThreadId();
    QueueTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    std::shared_ptr<Queue>& q = t.queues[self];
    if (!q) q = std::make_shared<Queue>();
    owner.thread = self;
    return q;
}

bool Matches(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
    if (window == reinterpret_cast<HWND>(-1)) {
        if (m.hwnd) return false;
    } else if (window && m.hwnd != window) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0) return true;
    return m.message >= filterMin && m.message <= filterMax;
}

}  // namespace

void EnsureThreadQueue() { OwnQueue(); }

DWORD PostToThread(DWORD thread, const MSG& msg) {
    std::shared_ptr<Queue> q = QueueOf(thread);
    if (!q) return kErrorInvalidThreadId;
    {
        std::lock_guard<std::mutex> guard(q->lock);
        if (q->messages.size() >= kPostedMessageQuota) return kErrorNotEnoughQuota;
        q->messages.push_back(msg);
    }
    q->arrived.notify_all();
    return ERROR_SUCCESS;
}

bool TakeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove, bool wait) {
    std::shared_ptr<Queue> q = OwnQueue();
    std::unique_lock<std::mutex> guard(q->lock);
    for (;;) {
        for (auto it = q->messages.begin(); it != q->messages.end(); ++it) {
            if (!Matches(*it, window, filterMin, filterMax)) continue;
            *msg = *it;
            if (remove) q->messages.erase(it);
            return true;
        }
        if (!wait) return false;
        q->arrived.wait(guard);
    }
}

void DropWindowMessages(DWORD thread, HWND window) {
    std::shared_ptr<Queue> q = QueueOf(thread);
    if (!q) return;
    std::lock_guard<std::mutex> guard(q->lock);
    for (auto it = q->messages.begin(); it != q->messages.end();) {
        it = it->hwnd == window ? q->messages.erase(it) : it + 1;
    }
}

HWND ThreadActiveWindow() {
    std::shared_ptr<Queue> q = OwnQueue();
    std::lock_guard<std::mutex> guard(q->lock);
    return q->active;
}

void SetThreadActiveWindow(HWND window) {
    std::shared_ptr<Queue> q = OwnQueue();
    std::lock_guard<std::mutex> guard(q->lock);
    q->active = window;
}

void ForgetActiveWindow(DWORD thread, HWND window) {
    std::shared_ptr<Queue> q = QueueOf(thread);
    if (!q) return;
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->active == window) q->active = nullptr;
}

}  // namespace dvuser
