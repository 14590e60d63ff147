// DvDevice's private block: obtained from the host at start-up through allocateHandle, reached
// through the handle in the record's stateHandle at every call, given back at shutdown. It is a
// plain record in host memory, so the interface fields are raw pointers; each non-null one
// carries one reference that the block owns.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstddef>
#include <cstdint>

#include "host/device_records.h"

struct DeviceState {
    int16_t currentMode;  // the last transport mode ChangeMode acted on; 0 is stopped
    ICaptureGraphBuilder* captureBuilder;
    IGraphBuilder* filterGraph;
    IBaseFilter* cameraFilter;
    IAMExtDevice* externalDevice;
    IAMTimecodeReader* timecodeReader;
    uint32_t lastFrame;  // the last position read, in frames
};
static_assert(offsetof(DeviceState, currentMode) == 0);
static_assert(offsetof(DeviceState, captureBuilder) == 4);
static_assert(offsetof(DeviceState, filterGraph) == 8);
static_assert(offsetof(DeviceState, cameraFilter) == 12);
static_assert(offsetof(DeviceState, externalDevice) == 16);
static_assert(offsetof(DeviceState, timecodeReader) == 20);
static_assert(offsetof(DeviceState, lastFrame) == 24);
static_assert(sizeof(DeviceState) == 28);

// The host's record behind the handle, or null.
inline host::DeviceRecord* RecordOf(host::DeviceHandle handle) {
    return handle ? *handle : nullptr;
}

// The block behind the record's stateHandle, or null before start-up and after shutdown.
inline DeviceState* StateOf(host::DeviceHandle handle) {
    host::DeviceRecord* record = RecordOf(handle);
    if (!record || !record->stateHandle) return nullptr;
    return reinterpret_cast<DeviceState*>(*record->stateHandle);
}
