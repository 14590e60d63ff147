#include "feed/delivery_state.h"

std::atomic<LONG> g_frameLimit{-1};
DeliverySlot g_videoSlot{g_frameLimit};
DeliverySlot g_audioSlot{g_frameLimit};

void StoreFrameLimit(LONG frameLimit) {
    // Every delivery stores the limit; only a change is news to the streams.
    if (g_frameLimit.exchange(frameLimit) == frameLimit) return;
    g_videoSlot.Wake();
    g_audioSlot.Wake();
}

HRESULT AwaitStreamsEnded() {
    const HRESULT video = g_videoSlot.AwaitEnd(kEndOfStreamWaitMs);
    const HRESULT audio = g_audioSlot.AwaitEnd(kEndOfStreamWaitMs);
    return FAILED(video) ? video : audio;
}

void ResetDeliveryState() {
    g_frameLimit.store(-1);
    g_videoSlot.Reset();
    g_audioSlot.Reset();
}
