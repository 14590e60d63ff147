// The platform's own media filters: the DV video encoder, the AVI multiplexer, the file
// writer and the colour space converter. All four are built-in COM classes (created
// without registry entries); only the converter needs the filter mapper, because
// intelligent connection finds what it inserts there.
#pragma once

#include "windows.h"

// Enters the colour space converter in the filter mapper of the registry in use (MERIT_UNLIKELY,
// video RGB in, RGB24/RGB32 out), replacing an older entry. Call it before intelligent
// connection looks for intermediate filters; cheap enough to call every time, and needed
// again whenever the registry in use changes (each test case has its own). Returns the
// mapper's result.
EXTERN_C DV_PLATFORM_API HRESULT DvRegisterPlatformFilters(void);

#ifdef __cplusplus
namespace dvmedia {

// Registers the converter unless the registry in use already lists it. The DV encoder calls
// this when it is created: a graph that encodes DV may need the converter in front of it.
void EnsureColourConverterRegistered();

}  // namespace dvmedia
#endif
