// The module-wide delivery state through which IDvFeedDeliver (on the host's thread) and the
// two streams (each on its own streaming thread) meet. One set per loaded module, so one
// filter at a time: constructing a filter resets it.
#pragma once

#include "feed/delivery_slot.h"

#include <atomic>

// How long a delivery waits for its stream to offer a free sample buffer.
constexpr DWORD kDeliveryWaitMs = 10000;
// How long the ending delivery waits for each stream to send its last samples and its end of
// stream (the encoder downstream may still have a few frames to take).
constexpr DWORD kEndOfStreamWaitMs = 30000;

// The count of samples after which both streams end (0 ends them now, -1 never). Written
// first by every delivery.
extern std::atomic<LONG> g_frameLimit;
extern DeliverySlot g_videoSlot;
extern DeliverySlot g_audioSlot;

// Stores the limit and, when it changed, wakes both streams (and any waiting delivery) to
// look at it.
void StoreFrameLimit(LONG frameLimit);
// Waits (bounded, per stream) until both streams have ended: S_OK once each has sent every
// sample and its end of stream downstream (or is not streaming), else the first failure.
HRESULT AwaitStreamsEnded();
// Back to the state at module load: limit -1, targets withdrawn, nothing ready, not streaming.
void ResetDeliveryState();
