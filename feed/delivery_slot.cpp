#include "feed/delivery_slot.h"

#include "feed/dvfeed_deliver.h"
#include "feed/sample_copy.h"

#include <dshow.h>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <emmintrin.h>
#endif

namespace {

// Some tens of microseconds of looking (a pause is tens to a hundred and more cycles).
constexpr int kLookAgainSpins = 1000;

inline void SpinPause() {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    _mm_pause();
#endif
}

}  // namespace


bool DeliverySlot::LimitReached() const {
    LONG limit = m_frameLimit.load();
    return limit == 0 || limit == m_deliveredCount;
}

void DeliverySlot::Withdraw() {
    m_target = nullptr;
    m_capacity = 0;
}

void DeliverySlot::WakeStream() {
    if (m_streamWaiting) m_streamWake.Set();
}

void DeliverySlot::WakeHost() {
    if (m_hostWaiting) m_hostWake.Set();
}

void DeliverySlot::LookAgainBriefly() {
    // Deliveries come in bursts (a picture, then its sound at once), and a stream woken with
    // nothing to take often has its delivery a few microseconds later: it looks for that long
    // before it sleeps again, and a delivery that lands meanwhile needs no wake-up.
    m_readySeen.store(false, std::memory_order_relaxed);
    m_lock.Unlock();
    for (int i = 0; i < kLookAgainSpins && !m_readySeen.load(std::memory_order_relaxed); ++i) {
        SpinPause();
    }
    m_lock.Lock();
}

bool DeliverySlot::SleepOn(CAMEvent* event, bool* waiting, DWORD timeoutMs) {
    // Set under the lock by the other side only while *waiting holds; a Set that comes
    // between the unlock and the wait stays in the event, so no wake-up is lost.
    *waiting = true;
    m_lock.Unlock();
    const bool woken = event->Wait(timeoutMs) != FALSE;
    m_lock.Lock();
    *waiting = false;
    return woken;
}

HRESULT DeliverySlot::Accept(const BYTE* data, size_t length, DWORD boundMs, Fit fit) {
    CAutoLock oneHostCallAtATime(&m_deliveryLock);
    const DWORD start = GetTickCount();
    bool wakeStream = false;
    HRESULT hr = S_OK;
    {
        CAutoLock lock(&m_lock);
        for (;;) {
            if (!m_streaming || LimitReached()) return VFW_E_WRONG_STATE;
            if (HasFreeTarget()) break;
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= boundMs || !SleepOn(&m_hostWake, &m_hostWaiting, boundMs - elapsed))
                return VFW_E_TIMEOUT;
        }

        const size_t capacity = static_cast<size_t>(m_capacity);
        if (fit == Fit::WholeBuffer && length < capacity) return E_INVALIDARG;
        const size_t copied = length < capacity ? length : capacity;
        if (copied) CopyIntoSample(m_target, data, copied);
        m_length = static_cast<LONG>(copied);
        m_ready = true;
        m_readySeen.store(true, std::memory_order_relaxed);
        wakeStream = m_streamWaiting;
        hr = copied < length ? DVFEED_S_TRUNCATED : S_OK;
    }
    // Woken after the lock is let go, the stream does not at once wait for it again. A wake
    // that comes late (the stream has already taken the delivery) finds it waiting for the
    // next one, and it looks and sleeps again.
    if (wakeStream) m_streamWake.Set();
    return hr;
}

void DeliverySlot::Wake() {
    CAutoLock lock(&m_lock);
    WakeStream();
    WakeHost();
}

HRESULT DeliverySlot::AwaitEnd(DWORD boundMs) {
    CAutoLock oneHostCallAtATime(&m_deliveryLock);
    const DWORD start = GetTickCount();
    CAutoLock lock(&m_lock);
    for (;;) {
        if (!m_loopRunning) return m_endResult;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= boundMs || !SleepOn(&m_hostWake, &m_hostWaiting, boundMs - elapsed))
            return VFW_E_TIMEOUT;
    }
}

void DeliverySlot::Open(const void* owner, LONG deliveredCount) {
    CAutoLock lock(&m_lock);
    m_owner = owner;
    m_streaming = true;
    m_loopRunning = true;
    m_endResult = S_OK;
    m_ready = false;
    m_length = 0;
    m_deliveredCount = deliveredCount;
    Withdraw();
    WakeStream();
    WakeHost();
}

void DeliverySlot::Close(const void* owner) {
    CAutoLock lock(&m_lock);
    if (m_owner != owner) return;
    m_streaming = false;
    if (m_loopRunning) {
        m_loopRunning = false;
        m_endResult = VFW_E_WRONG_STATE;  // stopped before the stream had ended
    }
    // A delivery already copied stays ready: the waiting stream takes it before it sees the
    // close, so an accepted delivery is never dropped.
    Withdraw();
    WakeStream();
    WakeHost();
}

DeliverySlot::Outcome DeliverySlot::AwaitDelivery(const void* owner, BYTE* buffer, LONG capacity,
                                                  LONG deliveredCount, LONG* length) {
    CAutoLock lock(&m_lock);
    if (!m_streaming || m_owner != owner) return Outcome::Stopped;
    m_target = buffer;
    m_capacity = capacity > 0 ? capacity : 0;
    m_deliveredCount = deliveredCount;
    m_ready = false;
    WakeHost();

    while (m_owner == owner && !m_ready && m_streaming && !LimitReached()) {
        SleepOn(&m_streamWake, &m_streamWaiting, INFINITE);
        if (!m_ready) LookAgainBriefly();
    }
    // Another filter took the slot over: its state is not ours to touch.
    if (m_owner != owner) return Outcome::Stopped;

    Outcome outcome;
    if (m_ready) {
        *length = m_length;
        m_ready = false;
        m_deliveredCount = deliveredCount + 1;
        outcome = Outcome::Delivered;
    } else {
        outcome = m_streaming ? Outcome::LimitReached : Outcome::Stopped;
        m_streaming = false;
    }
    Withdraw();
    // A host call waiting for the next buffer learns only of an end: the next publish wakes
    // it for the rest.
    if (!m_streaming || LimitReached()) WakeHost();
    return outcome;
}

void DeliverySlot::Finish(const void* owner, HRESULT result) {
    CAutoLock lock(&m_lock);
    if (m_owner != owner || !m_loopRunning) return;
    m_streaming = false;
    m_loopRunning = false;
    m_endResult = result;
    Withdraw();
    WakeHost();
}

void DeliverySlot::Reset() {
    CAutoLock lock(&m_lock);
    m_owner = nullptr;
    m_streaming = false;
    m_loopRunning = false;
    m_endResult = S_OK;
    m_ready = false;
    m_length = 0;
    m_deliveredCount = 0;
    Withdraw();
    WakeStream();
    WakeHost();
}

bool DeliverySlot::StreamWaiting() {
    CAutoLock lock(&m_lock);
    return m_streamWaiting;
}

bool DeliverySlot::HostWaiting() {
    CAutoLock lock(&m_lock);
    return m_hostWaiting;
}
