#include "delivery_state.h"

std::atomic<LONG> g_frameLimit{-1};
DeliverySlot g_videoSlot{g_frameLimit};
DeliverySlot g_audioSlot{g_frameLimit};

void StoreFrameLimit(LONG frameLimit) {
    g_frameLimit.store(frameLimit);
    g_videoSlot.Wake();
    g_audioSlot.Wake();
}

void ResetDeliveryState() {
    g_frameLimit.store(-1);
    g_videoSlot.Reset();
    g_audioSlot.Reset();
}
