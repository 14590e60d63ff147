// The platform's own COM classes (filter graph manager, allocator, mapper, media filters) are
// created without any registry entry, as the system's classes are always present on Windows.
// Each subsystem adds its classes at load time through a static DvBuiltinClass object.
#pragma once

#include "objbase.h"

typedef HRESULT (*DvCreateFn)(IUnknown* outer, REFIID riid, void** ppv);

EXTERN_C DV_PLATFORM_API void DvRegisterBuiltinClass(const CLSID& clsid, const char* name,
                                                     DvCreateFn create);

#ifdef __cplusplus
struct DvBuiltinClass {
    DvBuiltinClass(const CLSID& clsid, const char* name, DvCreateFn create) {
        DvRegisterBuiltinClass(clsid, name, create);
    }
};
#endif
