#include "delivery_slot.h"

#include "dvfeed_deliver.h"

#include <dshow.h>

#include <string.h>

bool DeliverySlot::LimitReached() const {
    LONG limit = m_frameLimit.load();
    return limit == 0 || limit == m_deliveredCount;
}

void DeliverySlot::Withdraw() {
    m_target = nullptr;
    m_capacity = 0;
}

void DeliverySlot::WakeBoth() {
    m_streamWake.Set();
    m_hostWake.Set();
}

HRESULT DeliverySlot::Accept(const BYTE* data, size_t length, DWORD boundMs) {
    CAutoLock oneDeliveryAtATime(&m_deliveryLock);
    const DWORD start = GetTickCount();
    CAutoLock lock(&m_lock);
    for (;;) {
        if (!m_streaming || LimitReached()) return VFW_E_WRONG_STATE;
        if (HasFreeTarget()) break;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= boundMs) return VFW_E_TIMEOUT;
        m_lock.Unlock();
        m_hostWake.Wait(boundMs - elapsed);
        m_lock.Lock();
    }

    size_t capacity = static_cast<size_t>(m_capacity);
    size_t copied = length < capacity ? length : capacity;
    if (copied) memcpy(m_target, data, copied);
    m_length = static_cast<LONG>(copied);
    m_ready = true;
    m_streamWake.Set();
    return copied < length ? DVFEED_S_TRUNCATED : S_OK;
}

void DeliverySlot::Wake() { WakeBoth(); }

void DeliverySlot::Open(const void* owner, LONG deliveredCount) {
    CAutoLock lock(&m_lock);
    m_owner = owner;
    m_streaming = true;
    m_ready = false;
    m_length = 0;
    m_deliveredCount = deliveredCount;
    Withdraw();
    WakeBoth();
}

void DeliverySlot::Close(const void* owner) {
    CAutoLock lock(&m_lock);
    if (m_owner != owner) return;
    m_streaming = false;
    // A delivery already copied stays ready: the waiting stream takes it before it sees the
    // close, so an accepted delivery is never dropped.
    Withdraw();
    WakeBoth();
}

DeliverySlot::Outcome DeliverySlot::AwaitDelivery(const void* owner, BYTE* buffer, LONG capacity,
                                                  LONG deliveredCount, LONG* length) {
    CAutoLock lock(&m_lock);
    if (!m_streaming || m_owner != owner) return Outcome::Stopped;
    m_target = buffer;
    m_capacity = capacity > 0 ? capacity : 0;
    m_deliveredCount = deliveredCount;
    m_ready = false;
    m_hostWake.Set();

    while (m_owner == owner && !m_ready && m_streaming && !LimitReached()) {
        m_lock.Unlock();
        m_streamWake.Wait();
        m_lock.Lock();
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
    m_hostWake.Set();
    return outcome;
}

void DeliverySlot::Reset() {
    CAutoLock lock(&m_lock);
    m_owner = nullptr;
    m_streaming = false;
    m_ready = false;
    m_length = 0;
    m_deliveredCount = 0;
    Withdraw();
    WakeBoth();
}
