#include "tests/device/fake_device_host.h"

#include <dv_devices.h>
#include <dv_host_ui.h>

#include <cstdlib>
#include <cstring>

#include "tests/dvcam/device_staging.h"

namespace {

constexpr char kClass[] = "DvDeviceTestWindow";

HWND MakeWindow(HWND parent) {
    // A class name can be registered once per process, so the static initialiser runs on the first
    // call and later calls reuse its result.
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = kClass;
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, kClass, "", parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, parent,
                           nullptr, nullptr, nullptr);
}

}  // namespace

FakeDeviceHost::FakeDeviceHost() : ServiceHost(host::kServeHandles | host::kServeHostWindow) {
    WireDevice(&record_);
    DvSetMessageBoxHandler(&ShowBox, this);
}

FakeDeviceHost::~FakeDeviceHost() { DvSetMessageBoxHandler(nullptr, nullptr); }

char** FakeDeviceHost::AllocateHandle(int32_t bytes) {
    ++allocations;
    lastAllocationBytes = bytes;
    if (refuseMemory) return nullptr;
    char** handle = static_cast<char**>(std::malloc(sizeof(char*)));
    // Filled with a pattern: the plug-in must set every field it relies on.
    *handle = static_cast<char*>(std::malloc(size_t(bytes)));
    std::memset(*handle, 0xA5, size_t(bytes));
    return handle;
}

void FakeDeviceHost::ReleaseHandle(char** handle) {
    ++releases;
    std::free(*handle);
    std::free(handle);
}

int FakeDeviceHost::ShowBox(HWND owner, const char* text, const char* caption, UINT type, void* self) {
    static_cast<FakeDeviceHost*>(self)->boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
    return IDOK;
}

HostWindows::HostWindows() {
    frame = MakeWindow(nullptr);
    child1 = MakeWindow(frame);
    child2 = MakeWindow(frame);
    grandchild = MakeWindow(child1);
    greatGrandchild = MakeWindow(grandchild);
    host = MakeWindow(nullptr);
    hostChild = MakeWindow(host);
    hostGrandchild = MakeWindow(hostChild);
    unrelated = MakeWindow(nullptr);
    unrelatedChild = MakeWindow(unrelated);
    SetActiveWindow(frame);
}

HostWindows::~HostWindows() {
    // Destroying a top-level window destroys its descendants too, so three calls cover all ten
    // windows.
    for (HWND w : {frame, host, unrelated}) DestroyWindow(w);
}

std::vector<PostedMessage> TakePosted() {
    std::vector<PostedMessage> posted;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) posted.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
    return posted;
}

host::DeviceEntryFn DeviceEntry() {
    // The module is loaded once and not freed, which keeps the cached entry pointer valid for
    // later tests.
    static HMODULE module = LoadLibraryA(DV_TEST_PLUGIN_DIR "/DvDevice.prm");
    static auto entry = reinterpret_cast<host::DeviceEntryFn>(
        module ? GetProcAddress(module, host::kDeviceEntryName) : nullptr);
    EXPECT_NE(entry, nullptr) << "DvDevice.prm with xDevice";
    return entry;
}

void DeviceTest::SetUp() {
    ASSERT_TRUE(com_.Ready());
    host_.hostWindowAnswer = windows_.host;
    objectsBefore_ = DvDeviceObjectsAlive();
    // Drops messages left by window creation, so a later TakePosted starts from an empty queue.
    TakePosted();
}

void DeviceTest::TearDown() {
    if (host_.State()) Call(host::dsShutdown);
    EXPECT_EQ(DvDeviceObjectsAlive(), objectsBefore_) << "device objects left behind";
    TakePosted();
}
