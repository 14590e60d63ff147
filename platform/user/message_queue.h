// Per-thread message queues. A thread's queue exists from its first window call (or the first
// message posted to it) until the thread ends; posting to a thread without one fails, as
// Windows refuses a thread that never created a queue.
#pragma once

#include <windows.h>

namespace dvuser {

// Makes sure the calling thread has a queue (and that its windows go when it ends).
void EnsureThreadQueue();
// A thread's queue holds at most this many posted messages, as Windows's default quota.
inline constexpr size_t kPostedMessageQuota = 10000;
// ERROR_SUCCESS, or why the message was not queued: `thread` has no queue
// (ERROR_INVALID_THREAD_ID) or its queue is full (ERROR_NOT_ENOUGH_QUOTA).
DWORD PostToThread(DWORD thread, const MSG& msg);
// Takes (or, without PM_REMOVE, copies) the oldest message of the calling thread's queue that
// matches: `window` null for any, (HWND)-1 for thread messages only; a 0..0 range for any
// number. `wait` blocks until one arrives.
bool TakeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove, bool wait);
// Drops every queued message addressed to `window` (it was destroyed).
void DropWindowMessages(DWORD thread, HWND window);

}  // namespace dvuser
