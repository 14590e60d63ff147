#include "tools/dvhost/device/device_host.h"

#include <dv_host_ui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tools/dvhost/plugins/plugin_folder.h"

namespace {

constexpr char kFrameClass[] = "DvHostFrame";

bool RegisterFrameClass() {
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = kFrameClass;
        return RegisterClassA(&wc) != 0;
    }();
    return registered;
}

}  // namespace

DeviceHost::DeviceHost()
    : ServiceHost(host::kServeHandles | host::kServePointers | host::kServeHostWindow),
      apartment_(CoInitialize(nullptr)) {
    WireDevice(&record_);
    if (RegisterFrameClass()) {
        frame_ = CreateWindowExA(0, kFrameClass, "dvhost", WS_OVERLAPPEDWINDOW, 0, 0, 720, 480,
                                 nullptr, nullptr, nullptr, nullptr);
    }
    if (frame_) {
        SetActiveWindow(frame_);
        panel_.Create(frame_);
    }
    DvSetMessageBoxHandler(&ShowMessage, this);
}

DeviceHost::~DeviceHost() {
    DvSetMessageBoxHandler(nullptr, nullptr);
    PumpMessages();
    if (frame_) DestroyWindow(frame_);
    panel_.ReleaseDeck();
    for (auto& handle : handles_) std::free(*handle.second);  // blocks the plug-in never gave back
    if (SUCCEEDED(apartment_)) CoUninitialize();
}

bool DeviceHost::Load(const std::string& folder, std::string* error) {
    std::vector<std::string> files;
    if (!ListPluginFiles(folder, &files, error)) return false;
    for (const std::string& file : files) {
        LoadedPlugin candidate;
        std::string why;
        if (!OpenPlugin(file, &candidate, &why) || candidate.properties.kind != "DevC" ||
            !candidate.library.Symbol(host::kDeviceEntryName)) {
            continue;
        }
        if (!OpenPlugin(file, &plugin_, error)) return false;
        entry_ =
            reinterpret_cast<host::DeviceEntryFn>(plugin_.library.Symbol(host::kDeviceEntryName));
        return true;
    }
    *error = "no device-control plug-in (kind DevC with " + std::string(host::kDeviceEntryName) +
             ") in " + folder;
    return false;
}

int16_t DeviceHost::Call(int16_t selector) { return entry_(selector, &recordPointer_); }

int16_t DeviceHost::Execute(int16_t request, int16_t mode) {
    record_.requestKind = request;
    if (request == host::drChangeMode) record_.transportMode = mode;
    return Call(host::dsExecute);
}

void DeviceHost::PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

void DeviceHost::WaitPumping(double seconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(seconds));
    for (;;) {
        PumpMessages();
        const Clock::time_point now = Clock::now();
        if (now >= until) return;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
}

std::vector<DeviceWarning> DeviceHost::TakeWarnings() {
    std::vector<DeviceWarning> warnings;
    warnings.swap(warnings_);
    return warnings;
}

char** DeviceHost::AllocateHandle(int32_t bytes) {
    if (bytes < 0) return nullptr;
    void* block = std::calloc(1, bytes == 0 ? 1 : size_t(bytes));
    if (!block) return nullptr;
    auto slot = std::make_unique<char*>(static_cast<char*>(block));
    char** handle = slot.get();
    handles_[handle] = std::move(slot);
    return handle;
}

void DeviceHost::ReleaseHandle(char** handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return;
    std::free(*it->second);
    handles_.erase(it);
}

void* DeviceHost::AllocatePointer(int32_t bytes) {
    return bytes < 0 ? nullptr : std::calloc(1, bytes == 0 ? 1 : size_t(bytes));
}

void DeviceHost::ReleasePointer(void* block) { std::free(block); }

// The plug-in's message box: the host shows it on standard error and answers OK.
int DeviceHost::ShowMessage(HWND owner, const char* text, const char* caption, UINT type,
                            void* self) {
    auto* host = static_cast<DeviceHost*>(self);
    DeviceWarning warning{text ? text : "", caption ? caption : "", type, owner != nullptr};
    std::fprintf(stderr, "dvhost: [%s] %s\n", warning.caption.c_str(), warning.text.c_str());
    host->warnings_.push_back(std::move(warning));
    return IDOK;
}
