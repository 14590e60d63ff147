// DeliverySlot: the hand-over between the host's thread, which delivers one frame or sound
// block at a time, and the streaming thread of one output stream, which fills one sample at a
// time. A monitor: one lock guards the published target buffer, its capacity, the ready flag,
// the delivered length and the stream's phase; each side sleeps on its own auto-reset event,
// which the other side sets after a change under the lock, and only while that side is
// waiting, so a hand-over that finds its peer ready wakes nobody. (The Windows compiler's
// threading model has no std::condition_variable, and each event has a single waiter: the
// stream's thread, and the one host call that m_deliveryLock lets in.)
//
// Protocol. The stream publishes the buffer of a sample fresh from its allocator and waits;
// a delivery waits (bounded) for a published buffer that holds no delivery yet, copies into
// it, raises the ready flag and returns; the stream takes the delivery (withdrawing the
// target), so each accepted delivery becomes exactly one sample and nothing is ever written
// into a sample once it has gone downstream. Closing the slot (stop, filter gone) withdraws
// the target and wakes both sides at once; a stream whose loop has ended by itself (the frame
// limit, or downstream refusing a sample) refuses every delivery at once.
//
// The frame limit is shared by both streams and stored by every delivery before it calls in
// here, followed by Wake when it changed. The limit is reached when it is 0 or equals the
// stream's count of delivered samples.
#pragma once

#include <windows.h>

#include <am_event.h>
#include <crit_sec.h>

#include <atomic>

class DeliverySlot {
public:
    enum class Outcome { Delivered, Stopped, LimitReached };
    // How a delivery fits the published buffer: cut to its capacity, or refused unless it
    // fills it whole (a fixed-size picture).
    enum class Fit { UpToCapacity, WholeBuffer };

    explicit DeliverySlot(const std::atomic<LONG>& frameLimit) : m_frameLimit(frameLimit) {}
    DeliverySlot(const DeliverySlot&) = delete;
    DeliverySlot& operator=(const DeliverySlot&) = delete;

    // Host side. Copies the delivery into the published buffer: S_OK; DVFEED_S_TRUNCATED when
    // the data was longer and only the capacity was copied; E_INVALIDARG, nothing copied and
    // the buffer still free, when `fit` wants the whole buffer and the data is shorter;
    // VFW_E_WRONG_STATE when the stream is not streaming, has ended or has reached the limit
    // (at once, or as soon as that happens while waiting); VFW_E_TIMEOUT when no free target
    // appeared within boundMs.
    HRESULT Accept(const BYTE* data, size_t length, DWORD boundMs, Fit fit = Fit::UpToCapacity);
    // The frame limit changed: let both sides look again.
    void Wake();
    // Host side: waits until the stream's loop has ended and its end of stream has gone
    // downstream. S_OK then, or when the stream is not streaming at all; the failure that
    // ended the loop (a sample or the end of stream refused downstream); VFW_E_WRONG_STATE
    // when the graph stopped first; VFW_E_TIMEOUT after boundMs.
    HRESULT AwaitEnd(DWORD boundMs);

    // Stream side, on the controlling thread: streaming begins for `owner` (a stream) whose
    // count of delivered samples is `deliveredCount`; Close ends it, if `owner` still has it
    // (a delivery already copied is still taken by the waiting stream).
    void Open(const void* owner, LONG deliveredCount);
    void Close(const void* owner);
    // Stream side, on the streaming thread: publishes `buffer` and waits for a delivery into
    // it, for a stop, or for the limit. On Delivered, `length` is the number of bytes copied.
    // A delivery that landed always wins over a stop or limit seen at the same time. Any
    // other outcome ends streaming until the next Open.
    Outcome AwaitDelivery(const void* owner, BYTE* buffer, LONG capacity, LONG deliveredCount,
                          LONG* length);
    // Stream side, on the streaming thread, once its loop is over: `result` is S_OK when every
    // sample and the end of stream went downstream, else what refused them.
    void Finish(const void* owner, HRESULT result);

    // Forgets every stream: no owner, no target, not streaming, nothing ready.
    void Reset();

    // Whether the stream's thread, or a host call, is asleep in here now (for tests that must
    // know a wake-up is needed before they give one).
    bool StreamWaiting();
    bool HostWaiting();

private:
    bool LimitReached() const;
    bool HasFreeTarget() const { return m_target && !m_ready; }
    void Withdraw();
    void WakeStream();
    void WakeHost();
    // Stream side, with the lock held: lets it go for a short look for a delivery, then takes
    // it again.
    void LookAgainBriefly();
    // Sleeps on `event` with the lock released; false when `timeoutMs` passed first.
    bool SleepOn(CAMEvent* event, bool* waiting, DWORD timeoutMs);

    const std::atomic<LONG>& m_frameLimit;
    CCritSec m_lock;
    CCritSec m_deliveryLock;
    CAMEvent m_streamWake;  // something the stream waits for changed
    CAMEvent m_hostWake;    // something a host call waits for changed

    const void* m_owner = nullptr;
    BYTE* m_target = nullptr;
    LONG m_capacity = 0;
    bool m_ready = false;
    std::atomic<bool> m_readySeen{false};  // m_ready raised, for a look without the lock
    LONG m_length = 0;
    bool m_streaming = false;    // deliveries are taken
    bool m_loopRunning = false;  // the stream's loop has not ended yet
    HRESULT m_endResult = S_OK;  // why the loop ended, once it has
    LONG m_deliveredCount = 0;   // the owning stream's count, as of its last publish or take
    bool m_streamWaiting = false;
    bool m_hostWaiting = false;
};
