// The host's side of device control: its own COM apartment on its thread (the plug-in's
// CoInitialize joins it), the device record with its service tables, the host's windows (a
// frame, which is both the active window and the host window, with the transport panel inside
// it), the camera-missing hooks and the message box. The service tables serve the DeviceHost
// made last: one at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/device_records.h"
#include "host/host_wiring.h"
#include "tools/dvhost/device/deck_panel.h"
#include "tools/dvhost/plugins/loaded_plugin.h"

struct DeviceWarning {
    std::string text;
    std::string caption;
    uint32_t style = 0;
    bool hasOwner = false;
};

class DeviceHost : public host::ServiceHost<DeviceHost> {
public:
    DeviceHost();
    ~DeviceHost();

    // The first device-control plug-in (kind DevC with xDevice) of `folder`.
    bool Load(const std::string& folder, std::string* error);
    // Drives an entry point the caller loaded instead.
    void UseEntry(host::DeviceEntryFn entry) { entry_ = entry; }
    const std::string& PluginPath() const { return plugin_.path; }
    bool WindowsReady() const { return frame_ && panel_.Window(); }

    int16_t Call(int16_t selector);
    int16_t Execute(int16_t request, int16_t mode = 0);
    host::DeviceRecord& Record() { return record_; }
    bool CameraMissingReported() const { return hook1Calls_ > 0; }
    int Hook1Calls() const { return hook1Calls_; }
    int Hook2Calls() const { return hook2Calls_; }

    // Hands every posted message to the host's windows.
    void PumpMessages();
    // Lets `seconds` pass while the host's windows keep handling their messages.
    void WaitPumping(double seconds);
    std::vector<PanelEvent> TakePanelEvents() { return panel_.TakeEvents(); }
    std::vector<DeviceWarning> TakeWarnings();
    std::string DeckMode() { return panel_.DeckMode(); }

private:
    char** AllocateHandle(int32_t bytes) override;
    void ReleaseHandle(char** handle) override;
    void* AllocatePointer(int32_t bytes) override;
    void ReleasePointer(void* block) override;
    HWND HostWindow() override { return frame_; }
    void HostHook1() override { ++hook1Calls_; }
    void HostHook2() override { ++hook2Calls_; }
    static int ShowMessage(HWND owner, const char* text, const char* caption, UINT type,
                           void* self);

    HRESULT apartment_;  // first: the host's COM outlives everything it holds
    LoadedPlugin plugin_;
    host::DeviceEntryFn entry_ = nullptr;
    host::DeviceRecord record_{};
    host::DeviceRecord* recordPointer_ = &record_;
    std::map<char**, std::unique_ptr<char*>> handles_;
    HWND frame_ = nullptr;
    DeckPanel panel_;
    int hook1Calls_ = 0;
    int hook2Calls_ = 0;
    std::vector<DeviceWarning> warnings_;
};
