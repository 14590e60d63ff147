// What a thread's end takes with it before its handle is signalled: on Windows a thread's
// windows and message queue are gone by the time a wait on the thread returns. Higher layers of
// the platform (windows and messages) install the one hook; the kernel layer knows nothing of them.
#pragma once

namespace dvwin32 {

using ThreadEndHook = void (*)();

// Runs on every CreateThread thread after its function returns, before its handle is signalled.
void SetThreadEndHook(ThreadEndHook hook);
void RunThreadEndHook();

}  // namespace dvwin32
