// The host as the device tests need it: a device record with its service tables, memory that
// can be refused, counted hooks, the host's windows (an active frame and a host window, each
// with descendants, and an unrelated window), the message box, and DvDevice.prm loaded as the
// host loads it. The service tables serve the FakeDeviceHost made last: one at a time.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "device/device_state.h"
#include "host/device_records.h"
#include "host/host_wiring.h"
#include "tests/support/com_registry.h"
#include "tests/support/temp_dir.h"

struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct ShownMessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
};

class FakeDeviceHost : public host::ServiceHost<FakeDeviceHost> {
public:
    FakeDeviceHost();
    ~FakeDeviceHost();

    host::DeviceHandle Handle() { return &recordPointer_; }
    host::DeviceRecord& Record() { return record_; }
    DeviceState* State() { return record_.stateHandle ? reinterpret_cast<DeviceState*>(*record_.stateHandle) : nullptr; }

    bool refuseMemory = false;
    HWND hostWindowAnswer = nullptr;  // what getHostWindow returns
    std::vector<int> hookCalls;       // 1 and 2 in the order called
    int allocations = 0;
    int releases = 0;
    int32_t lastAllocationBytes = 0;
    std::vector<ShownMessageBox> boxes;

private:
    char** AllocateHandle(int32_t bytes) override;
    void ReleaseHandle(char** handle) override;
    HWND HostWindow() override { return hostWindowAnswer; }
    void HostHook1() override { hookCalls.push_back(1); }
    void HostHook2() override { hookCalls.push_back(2); }
    static int ShowBox(HWND owner, const char* text, const char* caption, UINT type, void* self);

    host::DeviceRecord record_{};
    host::DeviceRecord* recordPointer_ = &record_;
};

// The host's windows on the test's thread.
struct HostWindows {
    HostWindows();
    ~HostWindows();
    HWND frame, child1, child2, grandchild, greatGrandchild;  // the active window's tree
    HWND host, hostChild, hostGrandchild;                      // the host window's tree
    HWND unrelated, unrelatedChild;
    std::set<HWND> FrameDescendants() const { return {child1, child2, grandchild, greatGrandchild}; }
    std::set<HWND> HostDescendants() const { return {hostChild, hostGrandchild}; }
};

// Everything posted to this thread's windows so far, taken out of the queue.
std::vector<PostedMessage> TakePosted();

// DvDevice.prm's export.
host::DeviceEntryFn DeviceEntry();

// Base fixture: a registry of the test's own, COM open on the thread as the host has it, the
// fake host, the windows, and calls through the module.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int16_t Call(int16_t selector) { return DeviceEntry()(selector, host_.Handle()); }
    int16_t Execute(int16_t request, int16_t mode = 0) {
        host_.Record().requestKind = request;
        host_.Record().transportMode = mode;
        return Call(host::dsExecute);
    }

    dvtest::TempDir dir_;
    dvtest::ScopedComRegistry com_{dir_.Path()};  // the host's own apartment
    FakeDeviceHost host_;
    HostWindows windows_;
    LONG objectsBefore_ = 0;
};
