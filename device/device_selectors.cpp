// Start-up, connect, execute and shutdown. A record whose state block is missing (before
// start-up, after shutdown) is left untouched: connect answers -1, the others 0.
#include "device/device_plugin.h"

#include <objbase.h>

#include "device/camera_search.h"
#include "device/device_state.h"

namespace {

// The CoInitialize calls of DeviceConnect that succeeded (S_OK or S_FALSE), each balanced by one
// CoUninitialize at shutdown, so the host's own apartment is never closed under it and a
// refused one (another apartment kind already open) is not undone. Kept by the module rather
// than in the block, whose fields are fixed; every call comes on the host's one thread.
int32_t g_comOpens = 0;

host::MemoryServices* MemoryOf(host::DeviceRecord* record) {
    if (!record || !record->hostServices) return nullptr;
    return record->hostServices->memoryServices;
}

}  // namespace

int32_t DeviceCallback(void) { return 1; }

void NotifyCameraMissing(host::DeviceHandle record) {
    if (host::DeviceHostHookFn hook = RecordOf(record)->hostHook1) hook();
    if (host::DeviceHostHookFn hook = RecordOf(record)->hostHook2) hook();
}

int16_t DeviceStartup(host::DeviceHandle record) {
    host::MemoryServices* memory = MemoryOf(RecordOf(record));
    if (!memory || !memory->allocateHandle) return kDeviceFailed;
    char** block = memory->allocateHandle(int32_t(sizeof(DeviceState)));
    RecordOf(record)->stateHandle = block;
    if (!block || !*block) return kDeviceFailed;
    DeviceState* state = StateOf(record);
    *state = DeviceState{};
    return kDeviceServed;
}

int16_t DeviceConnect(host::DeviceHandle record) {
    if (!StateOf(record)) return kDeviceFailed;
    host::DeviceRecord* fields = RecordOf(record);
    fields->pluginProc = &DeviceCallback;
    fields->positionFormat = 0;
    fields->positionRate = host::kDevicePositionRate;
    // A second connect gives back the first connection's interfaces instead of dropping them.
    ReleaseDeviceInterfaces(fields->stateHandle);
    StateOf(record)->lastFrame = 0;
    if (SUCCEEDED(CoInitialize(nullptr))) ++g_comOpens;
    if (FindDvCamera() != 0) {
        NotifyCameraMissing(record);
        return kDeviceFailed;
    }
    return ConnectDvCamera(RecordOf(record)->stateHandle);
}

int16_t DeviceExecute(host::DeviceHandle record) {
    if (!StateOf(record)) return kDeviceServed;
    switch (RecordOf(record)->requestKind) {
    case host::drReportFeatures: ReportFeatures(record); break;
    case host::drReportStatus: ReportStatus(record); break;
    case host::drChangeMode: ChangeMode(record); break;
    case host::drExportToTape: ExportToTape(record); break;
    default: break;  // 3 to 9 and every other request do nothing
    }
    return kDeviceServed;
}

int16_t DeviceShutdown(host::DeviceHandle record) {
    if (!StateOf(record)) return kDeviceServed;
    ReleaseDeviceInterfaces(RecordOf(record)->stateHandle);
    for (; g_comOpens > 0; --g_comOpens) CoUninitialize();
    host::MemoryServices* memory = MemoryOf(RecordOf(record));
    if (memory && memory->releaseHandle) memory->releaseHandle(RecordOf(record)->stateHandle);
    // The handle names no block any more; a later request must not follow it.
    RecordOf(record)->stateHandle = nullptr;
    return kDeviceServed;
}
