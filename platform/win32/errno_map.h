// The Win32 error code that matches a POSIX errno value.
#pragma once

#include <windows.h>

namespace dv {

DWORD Win32ErrorFromErrno(int error);

}  // namespace dv
