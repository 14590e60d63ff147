// The host's side of a device-control plug-in, for the runner: the device record behind its
// handle, the memory and window services, and a log of what the plug-in asked for. The service
// tables serve the DeviceHost made last: one is live at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/device_records.h"
#include "host/host_wiring.h"

class DeviceHost : public host::ServiceHost<DeviceHost> {
public:
    // `grantMemory` false: allocateHandle answers null, as a host out of memory does.
    explicit DeviceHost(bool grantMemory = true);
    ~DeviceHost();

    host::DeviceHandle Handle() { return &m_recordAddress; }
    host::DeviceRecord& Record() { return *m_record; }
    // The record's bytes, for checking that a call left them alone.
    std::vector<uint8_t> RecordBytes() const;
    // The plug-in's state block, or null before start-up.
    const uint8_t* StateBlock() const;
    size_t StateBlockSize() const { return m_blockSize; }

    void SetHostWindow(HWND window) { m_hostWindow = window; }

    // What the plug-in asked for, in order: "alloc N", "release", "hook1", "hook2", "window".
    std::vector<std::string> calls;
    bool releasedOwnHandle = false;

private:
    char** AllocateHandle(int32_t bytes) override;
    void ReleaseHandle(char** handle) override;
    HWND HostWindow() override;
    void HostHook1() override { calls.push_back("hook1"); }
    void HostHook2() override { calls.push_back("hook2"); }

    bool m_grantMemory;
    std::unique_ptr<host::DeviceRecord> m_record;
    host::DeviceRecord* m_recordAddress;
    std::unique_ptr<uint8_t[]> m_block;
    size_t m_blockSize = 0;
    char* m_blockAddress = nullptr;  // what the handle points to
    HWND m_hostWindow = nullptr;
};
