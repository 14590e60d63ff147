// DvDevice's answers on Wine (device_checks.cpp, device_transport_check.cpp).
#pragma once

#include <windows.h>

#include "tests/wine/checks.h"

// Start-up, the ignored selectors and requests, the feature and status reports, connecting
// where there is no DV camera, shutdown. Needs no window system.
void CheckDeviceSelectors(FARPROC entry, Checks& checks);

// The transport messages, export to tape and its warning box. Needs a window system.
void CheckDeviceTransport(FARPROC entry, Checks& checks);

// Loads DvDevice.prm of `pluginFolder` and runs CheckDeviceTransport. Returns the exit status.
int CheckDeviceTransportIn(const char* pluginFolder);
