// The Win32 error code, and the HRESULT, that match a POSIX errno value: the one mapping for
// every part of the platform that meets POSIX (files, the registry store, the media filters).
#pragma once

#include <windows.h>

namespace dvsupport {

DWORD Win32ErrorFromErrno(int error);

// HRESULT_FROM_WIN32 of the matching error, except where COM has a code of its own
// (E_OUTOFMEMORY). S_OK for 0.
HRESULT HresultFromErrno(int error);

}  // namespace dvsupport
