// The host's device-control record, the selectors and requests of a device-control plug-in's
// entry point, and the window messages such a plug-in posts. The record belongs to the host:
// it passes a handle (a pointer to a pointer to the record) with every call, and a plug-in
// touches only the fields named here. Offsets are the host's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_services.h"

namespace host {

// A host procedure without arguments; its result is not looked at.
typedef void (*DeviceHostHookFn)(void);
// The procedure a plug-in leaves in pluginProc at connect time.
typedef int32_t (*DevicePluginProcFn)(void);

#pragma pack(push, 1)

struct DeviceRecord {
    char** stateHandle;        // the plug-in's state block, set at start-up
    int16_t requestKind;       // DeviceRequest of an execute call
    int16_t transportMode;     // commanded mode (ChangeMode) or current mode (ReportStatus)
    int32_t positionFrames;    // tape position in frames (ReportStatus)
    int16_t positionFormat;    // 0
    int16_t positionRate;      // 30
    int32_t featureFlags;      // ReportFeatures
    int32_t field20;
    int32_t field24;
    DeviceHostHookFn hostHook1;  // called when no camera is found
    DeviceHostHookFn hostHook2;  // called right after hostHook1
    int32_t field36;
    int32_t field40;
    int32_t field44;
    DevicePluginProcFn pluginProc;
    int32_t field52;
    HostServices* hostServices;
};
static_assert(offsetof(DeviceRecord, stateHandle) == 0);
static_assert(offsetof(DeviceRecord, requestKind) == 4);
static_assert(offsetof(DeviceRecord, transportMode) == 6);
static_assert(offsetof(DeviceRecord, positionFrames) == 8);
static_assert(offsetof(DeviceRecord, positionFormat) == 12);
static_assert(offsetof(DeviceRecord, positionRate) == 14);
static_assert(offsetof(DeviceRecord, featureFlags) == 16);
static_assert(offsetof(DeviceRecord, hostHook1) == 28);
static_assert(offsetof(DeviceRecord, hostHook2) == 32);
static_assert(offsetof(DeviceRecord, pluginProc) == 48);
static_assert(offsetof(DeviceRecord, hostServices) == 56);
static_assert(sizeof(DeviceRecord) == 60);

#pragma pack(pop)

typedef DeviceRecord** DeviceHandle;

enum DeviceSelector : int16_t {
    dsStartup = 0,
    dsExecute = 2,
    dsShutdown = 3,
    dsConnect = 4,
};

enum DeviceRequest : int16_t {
    drReportFeatures = 0,
    drReportStatus = 1,
    drChangeMode = 2,
    drExportToTape = 10,
};

// The device-control entry point: a selector and the handle of the host's record; 0 or -1.
typedef int16_t (*DeviceEntryFn)(int16_t selector, DeviceHandle record);
inline constexpr char kDeviceEntryName[] = "xDevice";

// Posted with wParam and lParam 0: the transport messages (WM_USER + 100 to + 106) to the
// windows of the host's active window, export to tape (WM_USER + 200) to the windows of the
// host window.
inline constexpr uint32_t kFirstTransportMessage = 1024 + 100;
inline constexpr uint32_t kLastTransportMessage = 1024 + 106;
inline constexpr uint32_t kExportToTapeMessage = 1024 + 200;

// The feature word a device-control plug-in reports.
inline constexpr int32_t kDvDeviceFeatures = 0x181100;
inline constexpr int16_t kDevicePositionRate = 30;

}  // namespace host
