// How a shared library learns its own module handle on Linux. Not a Windows header.
//
// An HMODULE here is the dynamic loader's handle of the library. A module learns its own
// handle in one of two ways:
//  - its load-time entry: when LoadLibraryA loads a library for the first time and the library
//    itself exports `BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)` (with C linkage),
//    DllMain is called with DLL_PROCESS_ATTACH right after loading (a FALSE answer unloads it
//    again and LoadLibraryA fails with ERROR_DLL_INIT_FAILED), and with DLL_PROCESS_DETACH
//    just before the FreeLibrary that drops the last reference. Libraries loaded by the
//    dynamic linker at start-up (linked directly) get no DllMain call;
//  - at any time, from an address inside the module: DvModuleHandleFromAddress, or
//    DvCurrentModule() from code compiled into the module.
#pragma once

#include "windows.h"

// The handle of the loaded module that contains `address` (a function or variable of it);
// null, with ERROR_MOD_NOT_FOUND, when no loaded module contains it.
EXTERN_C DV_PLATFORM_API HMODULE DvModuleHandleFromAddress(const void* address);

#ifdef __cplusplus
// The handle of the module this code is compiled into: the anchor's address lies inside it.
static inline HMODULE DvCurrentModule() {
    static const char anchor = 0;
    return DvModuleHandleFromAddress(&anchor);
}
#endif
