// The media filters meet POSIX (pwrite, open) and the cores' negative errno results; the
// graph speaks HRESULTs. One mapping keeps the error a user sees stable across both.
#pragma once

#include "windows.h"

namespace dvmedia {

// errno value (positive) -> the HRESULT the Windows file APIs would give for the same cause.
HRESULT HresultFromErrno(int error);

// A core result (0 or a negative errno) or an HRESULT passed through a core callback -> HRESULT.
// HRESULT failures are below -0xFFFF, far beyond any errno value, so the two never collide.
HRESULT HresultFromCoreResult(int result);

}  // namespace dvmedia
