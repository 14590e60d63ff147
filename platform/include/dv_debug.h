// The platform's debug channel: where OutputDebugStringA writes on Linux, and the text of the
// last module-load failure. Not a Windows header; tests and the host use it to see what the
// modules told the debugger.
//
// With DV_DEBUG=1 in the environment every line written is also printed to standard error.
// Capturing is off until DvDebugChannelBegin; the channel then keeps everything written by any
// thread until DvDebugChannelEnd.
#pragma once

#include "windows.h"

// Starts capturing (again): drops anything captured before.
EXTERN_C DV_PLATFORM_API void DvDebugChannelBegin(void);
// Everything written since DvDebugChannelBegin ("" when not capturing). The pointer is a
// snapshot owned by the calling thread, valid until that thread calls it again.
EXTERN_C DV_PLATFORM_API const char* DvDebugChannelText(void);
// Stops capturing and frees the captured text.
EXTERN_C DV_PLATFORM_API void DvDebugChannelEnd(void);
// A formatted line for the channel (platform diagnostics: a class that failed to load, a
// refused file); same destination as OutputDebugStringA.
EXTERN_C DV_PLATFORM_API void DvDebugPrintf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Why the calling thread's last LoadLibraryA failed, as the dynamic loader put it ("" after a
// success or before any load).
EXTERN_C DV_PLATFORM_API const char* DvLastLoadError(void);
