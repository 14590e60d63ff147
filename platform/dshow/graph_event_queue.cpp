#include "platform/dshow/graph_event_queue.h"

#include "common/com_ptr.h"

#include <algorithm>
#include <chrono>

namespace dvdshow {
namespace {

constexpr long kNoNotify = 1;  // AM_MEDIAEVENT_NONOTIFY
constexpr long kStatusEvent = 0x12;    // EC_STATUS: two BSTRs
constexpr long kOleEvent = 0x18;       // EC_OLE_EVENT: two BSTRs

bool EndsTheWait(long code) {
    return code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT;
}

}  // namespace

GraphEventQueue::GraphEventQueue(IUnknown* outer, const std::atomic<int>& graphState)
    : ObjectPart(outer), graphState_(graphState) {}

// Unread events are drained first because their strings still have to be freed, and because
// draining resets the signal, which needs the handle to be open.
GraphEventQueue::~GraphEventQueue() {
    std::lock_guard<std::mutex> guard(lock_);
    DiscardQueueLocked();
    if (signal_) CloseHandle(signal_);
}

// Manual reset matters here: the handle stays signalled through several waits and is cleared by
// TakeLocked, not by a waiter waking up.
bool GraphEventQueue::Initialize() {
    signal_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return signal_ != nullptr;
}

void GraphEventQueue::StartCompletionTally(std::vector<IUnknown*> renderers) {
    std::lock_guard<std::mutex> guard(lock_);
    renderers_ = std::move(renderers);
    completed_.clear();
    anonymousCompletions_ = 0;
    completionStatus_ = S_OK;
    completionPosted_ = false;
}

// Keeps renderers_, so the same set is still expected afterwards; only StartCompletionTally
// replaces it.
void GraphEventQueue::ResetCompletionTally() {
    std::lock_guard<std::mutex> guard(lock_);
    completed_.clear();
    anonymousCompletions_ = 0;
    completionStatus_ = S_OK;
    completionPosted_ = false;
}

// The handle is lent, not duplicated: the destructor closes it, so the caller must not.
STDMETHODIMP GraphEventQueue::GetEventHandle(OAEVENT* event) {
    if (!event) return E_POINTER;
    *event = reinterpret_cast<OAEVENT>(signal_);
    return S_OK;
}

// The outputs are zeroed before the wait, so a timeout leaves no stale values behind E_ABORT. A
// successful caller takes over the parameters and releases them through FreeEventParams.
STDMETHODIMP GraphEventQueue::GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2,
                                       long msTimeout) {
    if (!eventCode || !param1 || !param2) return E_POINTER;
    *eventCode = 0;
    *param1 = *param2 = 0;
    std::unique_lock<std::mutex> lock(lock_);
    const auto hasEvent = [this] { return !queue_.empty(); };
    // INFINITE is tested before clamping, since other negative timeouts become 0 and simply poll
    // the queue once.
    if (msTimeout == long(INFINITE)) {
        arrived_.wait(lock, hasEvent);
    } else if (!arrived_.wait_for(lock, std::chrono::milliseconds(std::max(msTimeout, 0L)),
                                  hasEvent)) {
        return E_ABORT;
    }
    Event event;
    if (!TakeLocked(&event)) return E_ABORT;
    *eventCode = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
}

STDMETHODIMP GraphEventQueue::WaitForCompletion(long msTimeout, long* eventCode) {
    if (!eventCode) return E_POINTER;
    *eventCode = 0;
    // The state is checked on entry only; the loop below depends on events alone.
    if (graphState_.load() != State_Running) return VFW_E_WRONG_STATE;
    const bool forever = msTimeout == long(INFINITE);
    // One deadline is fixed for the whole call, so discarded events do not extend it: with 500 ms
    // allowed and an unrelated event at 300 ms, 200 ms remain.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(msTimeout, 0L));
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        Event event;
        // The queue is tried before any wait, since events may already be there. After a timeout
        // it is checked once more, so an event arriving right at the deadline is still taken.
        while (!TakeLocked(&event)) {
            if (forever) {
                arrived_.wait(lock);
            } else if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout &&
                       queue_.empty()) {
                return E_ABORT;
            }
        }
        // Documented: every other event met during the wait is discarded.
        lock.unlock();
        // The ending event is freed like the others, because only its code is handed back.
        FreeEventParams(event.code, event.param1, event.param2);
        lock.lock();
        if (EndsTheWait(event.code)) {
            *eventCode = event.code;
            return S_OK;
        }
    }
}

// With EC_COMPLETE handling cancelled, each renderer's own completion reaches the application
// unmerged. Codes other than these two have no default handling here and are refused.
STDMETHODIMP GraphEventQueue::CancelDefaultHandling(long eventCode) {
    std::lock_guard<std::mutex> guard(lock_);
    if (eventCode == EC_COMPLETE) defaultComplete_ = false;
    else if (eventCode == EC_REPAINT) defaultRepaint_ = false;
    else return E_INVALIDARG;
    return S_OK;
}

STDMETHODIMP GraphEventQueue::RestoreDefaultHandling(long eventCode) {
    std::lock_guard<std::mutex> guard(lock_);
    if (eventCode == EC_COMPLETE) defaultComplete_ = true;
    else if (eventCode == EC_REPAINT) defaultRepaint_ = true;
    else return E_INVALIDARG;
    return S_OK;
}

// Takes no lock, which lets PostLocked and DiscardQueueLocked call it while they hold the mutex.
STDMETHODIMP GraphEventQueue::FreeEventParams(long eventCode, LONG_PTR param1, LONG_PTR param2) {
    // Only events whose parameters are strings own anything; filter pointers are borrowed.
    if (eventCode == kStatusEvent || eventCode == kOleEvent)
        SysFreeString(reinterpret_cast<BSTR>(param1));
    // EC_ERRORABORTEX carries an HRESULT first and a string second, so only its second parameter
    // is freed.
    if (eventCode == kStatusEvent || eventCode == kOleEvent || eventCode == EC_ERRORABORTEX)
        SysFreeString(reinterpret_cast<BSTR>(param2));
    return S_OK;
}

STDMETHODIMP GraphEventQueue::SetNotifyWindow(OAHWND window, long, LONG_PTR) {
    // Window notification needs message posting, which this platform does not offer to the
    // run time; clearing the window is always fine.
    return window ? E_NOTIMPL : S_OK;
}

STDMETHODIMP GraphEventQueue::SetNotifyFlags(long noNotifyFlags) {
    if (noNotifyFlags != 0 && noNotifyFlags != kNoNotify) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    noNotifyFlags_ = noNotifyFlags;
    // Switching notification off also empties the queue and thereby resets the signal, so no
    // waiter is woken for events that will not be delivered.
    if (noNotifyFlags_) DiscardQueueLocked();
    return S_OK;
}

STDMETHODIMP GraphEventQueue::GetNotifyFlags(long* noNotifyFlags) {
    if (!noNotifyFlags) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *noNotifyFlags = noNotifyFlags_;
    return S_OK;
}

STDMETHODIMP GraphEventQueue::Notify(long eventCode, LONG_PTR param1, LONG_PTR param2) {
    // The sender's identity is asked before the lock: it calls into the filter.
    IUnknown* sender = eventCode == EC_COMPLETE
                           ? CanonicalUnknown(reinterpret_cast<IUnknown*>(param2))
                           : nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    if (eventCode == EC_COMPLETE && defaultComplete_) {
        CountCompletionLocked(HRESULT(param1), sender);
        return S_OK;
    }
    if (eventCode == EC_REPAINT && defaultRepaint_) return S_OK;
    PostLocked({eventCode, param1, param2});
    return S_OK;
}

// Posts the graph's EC_COMPLETE once enough renderers have reported. With three renderers, one
// reporting twice and one anonymous report give 1 + 1 = 2, which is still short; a second named
// renderer makes 3 and posts. With no renderers registered, the first report posts at once.
void GraphEventQueue::CountCompletionLocked(HRESULT status, IUnknown* sender) {
    // Later reports are ignored until the tally is started or reset, so one run yields at most one
    // merged completion.
    if (completionPosted_) return;
    // The first failure is kept and becomes the status of the merged event; later results cannot
    // overwrite it.
    if (FAILED(status) && SUCCEEDED(completionStatus_)) completionStatus_ = status;
    if (!sender)
        ++anonymousCompletions_;
    else if (std::find(completed_.begin(), completed_.end(), sender) == completed_.end())
        completed_.push_back(sender);
    // Counting from the renderer list means a sender that is not a registered renderer is
    // remembered but does not bring completion nearer.
    const size_t finishedRenderers = size_t(std::count_if(
        renderers_.begin(), renderers_.end(), [this](IUnknown* renderer) {
            return std::find(completed_.begin(), completed_.end(), renderer) != completed_.end();
        }));
    if (finishedRenderers + anonymousCompletions_ < renderers_.size()) return;
    completionPosted_ = true;
    PostLocked({EC_COMPLETE, LONG_PTR(completionStatus_), 0});
}

void GraphEventQueue::PostLocked(const Event& event) {
    // A dropped event must still release its strings, because no reader will. A merged completion
    // dropped here is not posted again when notification is switched back on.
    if (noNotifyFlags_) {
        FreeEventParams(event.code, event.param1, event.param2);
        return;
    }
    queue_.push_back(event);
    // Two kinds of waiter are served: the event handle for applications that wait on it
    // themselves, and the condition variable for GetEvent and WaitForCompletion.
    SetEvent(signal_);
    arrived_.notify_all();
}

bool GraphEventQueue::TakeLocked(Event* event) {
    if (queue_.empty()) return false;
    *event = queue_.front();
    queue_.pop_front();
    // Resetting under the same lock that guards posting keeps the handle in step with the queue;
    // otherwise a concurrent post could have its signal wiped.
    if (queue_.empty()) ResetEvent(signal_);
    return true;
}

void GraphEventQueue::DiscardQueueLocked() {
    Event event;
    while (TakeLocked(&event)) FreeEventParams(event.code, event.param1, event.param2);
}

}  // namespace dvdshow
