// The graph manager's event side: filters report through IMediaEventSink (from their
// streaming threads), the application reads through IMediaEventEx. One lock of its own guards
// the queue, never the graph's lock, so a filter can report while the graph thread waits for
// that filter to stop.
//
// Default handling (documented): EC_COMPLETE from the renderers is held back and one
// EC_COMPLETE goes to the application once every renderer of a stream has sent its own; EC_REPAINT is
// absorbed (there is no video window to repaint). Everything else is queued unchanged.
#pragma once

#include <dshow.h>

#include "platform/support/no_automation.h"
#include "platform/support/multi_interface_object.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace dvdshow {

class GraphEventQueue final : public dvsupport::ObjectPart<dvsupport::NoAutomation<IMediaEventEx>, IMediaEventSink> {
public:
    // `outer` is the graph object whose identity this part shares; `graphState` its current
    // FILTER_STATE, read by WaitForCompletion.
    GraphEventQueue(IUnknown* outer, const std::atomic<int>& graphState);
    ~GraphEventQueue();
    GraphEventQueue(const GraphEventQueue&) = delete;
    GraphEventQueue& operator=(const GraphEventQueue&) = delete;

    // False when the event handle cannot be made.
    bool Initialize();

    // Called by the graph as a run begins: the renderers (by COM identity) whose EC_COMPLETE
    // make up the graph's own. Clears what the previous run had gathered.
    void StartCompletionTally(std::vector<IUnknown*> renderers);
    // Called as the graph stops: a stopped renderer forgets its end of stream.
    void ResetCompletionTally();

    // IMediaEvent
    STDMETHODIMP GetEventHandle(OAEVENT* event) override;
    STDMETHODIMP GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2,
                          long msTimeout) override;
    STDMETHODIMP WaitForCompletion(long msTimeout, long* eventCode) override;
    STDMETHODIMP CancelDefaultHandling(long eventCode) override;
    STDMETHODIMP RestoreDefaultHandling(long eventCode) override;
    STDMETHODIMP FreeEventParams(long eventCode, LONG_PTR param1, LONG_PTR param2) override;
    // IMediaEventEx
    STDMETHODIMP SetNotifyWindow(OAHWND window, long message, LONG_PTR instanceData) override;
    STDMETHODIMP SetNotifyFlags(long noNotifyFlags) override;
    STDMETHODIMP GetNotifyFlags(long* noNotifyFlags) override;
    // IMediaEventSink
    STDMETHODIMP Notify(long eventCode, LONG_PTR param1, LONG_PTR param2) override;

private:
    struct Event {
        long code = 0;
        LONG_PTR param1 = 0;
        LONG_PTR param2 = 0;
    };

    void PostLocked(const Event& event);
    void CountCompletionLocked(HRESULT status, IUnknown* sender);
    bool TakeLocked(Event* event);
    void DiscardQueueLocked();

    const std::atomic<int>& graphState_;

    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<Event> queue_;
    HANDLE signal_ = nullptr;  // manual-reset event, set while the queue holds events
    bool defaultComplete_ = true;
    bool defaultRepaint_ = true;
    long noNotifyFlags_ = 0;

    std::vector<IUnknown*> renderers_;   // identities only, never called
    std::vector<IUnknown*> completed_;   // senders of EC_COMPLETE so far
    size_t anonymousCompletions_ = 0;    // EC_COMPLETE that named no filter
    HRESULT completionStatus_ = S_OK;
    bool completionPosted_ = false;
};

}  // namespace dvdshow
