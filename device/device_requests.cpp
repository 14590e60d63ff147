// The execute requests. The transport and export-to-tape messages are posted, never sent: the
// request returns before any window acts on them.
#include "device/device_plugin.h"

#include <windows.h>
#include <dshow.h>
#include <edevdefs.h>

#include "device/device_state.h"
#include "device/transport_messages.h"

#ifndef ED_DEVCAP_ATN_READ
#define ED_DEVCAP_ATN_READ 5047  // the absolute track number; not in every SDK's headers
#endif

namespace {

// Ten tracks a frame on 525/60 DV tape.
constexpr uint32_t kTracksPerFrame = 10;

// With no window to start from nothing is posted: EnumChildWindows of a null window would
// walk every top-level window instead.
void PostToDescendants(HWND parent, uint32_t message) {
    if (!parent) return;
    EnumChildWindows(parent, &PostToWindow, LPARAM(message));
}

HWND HostWindowOf(host::DeviceRecord* record) {
    host::HostServices* services = record->hostServices;
    if (!services || !services->windowServices || !services->windowServices->getHostWindow) {
        return nullptr;
    }
    return services->windowServices->getHostWindow();
}

}  // namespace

BOOL CALLBACK PostToWindow(HWND window, LPARAM message) {
    PostMessageA(window, UINT(message), 0, 0);
    return TRUE;
}

void ReportFeatures(host::DeviceHandle record) {
    RecordOf(record)->featureFlags = host::kDvDeviceFeatures;
}

void ReportStatus(host::DeviceHandle record) {
    host::DeviceRecord* fields = RecordOf(record);
    fields->positionFormat = 0;
    fields->positionRate = host::kDevicePositionRate;
    fields->transportMode = StateOf(record)->currentMode;
    IAMTimecodeReader* reader = StateOf(record)->timecodeReader;
    if (!reader) return;
    TIMECODE_SAMPLE sample = {};
    sample.dwFlags = ED_DEVCAP_ATN_READ;
    if (reader->GetTimecode(&sample) != S_OK) return;
    StateOf(record)->lastFrame = uint32_t(sample.timecode.dwFrames) / kTracksPerFrame;
    RecordOf(record)->positionFrames = int32_t(StateOf(record)->lastFrame);
}

void ChangeMode(host::DeviceHandle record) {
    const int16_t mode = RecordOf(record)->transportMode;
    if (const uint32_t message = TransportMessageFor(mode)) {
        PostToDescendants(GetActiveWindow(), message);
        StateOf(record)->currentMode = mode;
    } else if (mode == kSilentTransportMode) {
        StateOf(record)->currentMode = mode;
    }
}

void ExportToTape(host::DeviceHandle record) {
    if (StateOf(record)->currentMode != 0) {
        MessageBoxA(nullptr, kStopBeforeExportText, kStopBeforeExportCaption, MB_OK);
        return;
    }
    PostToDescendants(HostWindowOf(RecordOf(record)), host::kExportToTapeMessage);
}
