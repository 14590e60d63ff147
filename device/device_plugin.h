// DvDevice's selectors and requests. Every call comes on the host's thread, one at a time; the
// plug-in starts no thread and takes no lock. The COM objects in the state block live in the
// apartment DeviceConnect opens on that thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/device_records.h"

inline constexpr int16_t kDeviceServed = 0;
inline constexpr int16_t kDeviceFailed = -1;

int16_t DeviceStartup(host::DeviceHandle record);
int16_t DeviceConnect(host::DeviceHandle record);
int16_t DeviceExecute(host::DeviceHandle record);
int16_t DeviceShutdown(host::DeviceHandle record);

// What DeviceConnect leaves in pluginProc.
int32_t DeviceCallback(void);
// The enumeration procedure of EnumChildWindows: posts the message number in `message` to
// `window` (wParam 0, lParam 0) and goes on.
BOOL CALLBACK PostToWindow(HWND window, LPARAM message);
void NotifyCameraMissing(host::DeviceHandle record);

// The requests of DeviceExecute, on a record whose state block exists.
void ReportFeatures(host::DeviceHandle record);
void ReportStatus(host::DeviceHandle record);
void ChangeMode(host::DeviceHandle record);
void ExportToTape(host::DeviceHandle record);

inline constexpr char kStopBeforeExportText[] = "You should stop DVCAM when export to tape.";
inline constexpr char kStopBeforeExportCaption[] = "Device Control Plug-in";
