// How the host shows the platform's user-facing messages on Linux. Not a Windows header.
#pragma once

#include "windows.h"

// Answers a MessageBoxA call with the button the user chose (IDOK, ...). `context` is the
// value given to DvSetMessageBoxHandler. Called on the thread that called MessageBoxA.
typedef int (*DvMessageBoxHandler)(HWND owner, const char* text, const char* caption, UINT type,
                                   void* context);

// Installs the handler MessageBoxA uses from now on, process-wide. A null handler restores
// the default, which prints the caption and text to standard error and answers IDOK.
EXTERN_C DV_PLATFORM_API void DvSetMessageBoxHandler(DvMessageBoxHandler handler, void* context);
