// The platform's own COM classes (filter graph manager, allocator, mapper, media filters) are
// created without any registry entry, as the system's classes are always present on Windows;
// they are listed in one table inside the platform. Not a Windows header.
#pragma once

#include "objbase.h"

typedef HRESULT (*DvCreateFn)(IUnknown* outer, REFIID riid, void** ppv);

// Adds a class of the caller's own (a test's staged filter) to the built-in ones; it is found
// before the platform's table, and a second registration of the same class replaces the first.
EXTERN_C DV_PLATFORM_API void DvRegisterBuiltinClass(const CLSID& clsid, const char* name,
                                                     DvCreateFn create);

// The platform's set-up: enters in the filter mapper of the registry in use the platform's
// classes that intelligent connection finds there (the colour space converter), replacing
// older entries, as an installed system has them. Needed once per registry (each test case has
// its own); needs COM on the calling thread. Returns the mapper's result.
EXTERN_C DV_PLATFORM_API HRESULT DvRegisterPlatformFilters(void);
