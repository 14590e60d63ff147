// DvDevice as the host drives it: start-up, the selectors and requests it ignores, the feature
// and status reports, connecting where no DV camera is (the stage's machine has none), shutdown;
// and, with a window system, the transport and export-to-tape messages and the warning box.
#include "tests/wine/device_checks.h"

#include <string.h>

#include <string>
#include <vector>

#include "tests/wine/device_host.h"

namespace {

using host::DeviceEntryFn;

int16_t Execute(DeviceEntryFn entry, DeviceHost& host) {
    return entry(host::dsExecute, host.Handle());
}

std::string Joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += (text.empty() ? "" : ", ") + call;
    return text.empty() ? "nothing" : text;
}

// Compares the record with `before` except for the byte ranges [from, to) in `allowed`.
void ExpectRecordKept(const DeviceHost& host, const std::vector<uint8_t>& before,
                      std::initializer_list<std::pair<size_t, size_t>> allowed, const char* what,
                      Checks& checks) {
    const std::vector<uint8_t> now = host.RecordBytes();
    for (size_t i = 0; i < now.size(); ++i) {
        bool free = false;
        for (const auto& range : allowed) free = free || (i >= range.first && i < range.second);
        if (!free && now[i] != before[i]) {
            checks.Expect(false, "%s changed record byte %u from %02x to %02x", what, unsigned(i),
                          before[i], now[i]);
            return;
        }
    }
    checks.Expect(true, "%s", what);
}

// The block's fields in their order with natural alignment: mode, five interfaces, last frame.
struct StateView {
    int16_t currentMode;
    void* interfaces[5];
    uint32_t lastFrame;
};

bool ReadState(const DeviceHost& host, StateView* view) {
    const uint8_t* block = host.StateBlock();
    if (!block || host.StateBlockSize() < 28) return false;
    memcpy(&view->currentMode, block, 2);
    memcpy(view->interfaces, block + 4, 20);
    memcpy(&view->lastFrame, block + 24, 4);
    return true;
}

void ExpectNoInterfaces(const DeviceHost& host, const char* when, Checks& checks) {
    StateView state;
    if (!checks.Expect(ReadState(host, &state), "%s: no state block of 28 bytes or more", when))
        return;
    for (int i = 0; i < 5; ++i) {
        checks.Expect(state.interfaces[i] == nullptr, "%s: interface field %d holds %p", when, i,
                      state.interfaces[i]);
    }
}

void CheckStartupWithoutMemory(DeviceEntryFn entry, Checks& checks) {
    DeviceHost host(false);
    checks.Expect(entry(host::dsStartup, host.Handle()) == -1,
                  "start-up without a block from the host does not answer -1");
    checks.Expect(host.calls.size() == 1 && host.calls[0].rfind("alloc ", 0) == 0,
                  "start-up without memory asked for: %s", Joined(host.calls).c_str());
}

void CheckStartup(DeviceEntryFn entry, DeviceHost& host, Checks& checks) {
    const std::vector<uint8_t> before = host.RecordBytes();
    checks.Expect(entry(host::dsStartup, host.Handle()) == 0, "start-up does not answer 0");
    checks.Expect(host.calls.size() == 1 && host.calls[0].rfind("alloc ", 0) == 0,
                  "start-up asked for: %s, want one block", Joined(host.calls).c_str());
    checks.Expect(host.Record().stateHandle != nullptr && *host.Record().stateHandle ==
                      reinterpret_cast<const char*>(host.StateBlock()),
                  "stateHandle is not the host's new handle");
    ExpectRecordKept(host, before, {{0, 4}}, "start-up writes only stateHandle", checks);
    StateView state;
    if (ReadState(host, &state)) {
        checks.Expect(state.currentMode == 0, "currentMode starts at %d", state.currentMode);
        checks.Expect(state.lastFrame == 0, "lastFrame starts at %lu",
                      static_cast<unsigned long>(state.lastFrame));
    }
    ExpectNoInterfaces(host, "start-up", checks);
}

void CheckIgnoredCalls(DeviceEntryFn entry, DeviceHost& host, Checks& checks) {
    for (int16_t selector : {int16_t(1), int16_t(5), int16_t(-1), int16_t(100)}) {
        const std::vector<uint8_t> before = host.RecordBytes();
        const size_t calls = host.calls.size();
        checks.Expect(entry(selector, host.Handle()) == 0, "selector %d does not answer 0",
                      selector);
        ExpectRecordKept(host, before, {}, "an ignored selector", checks);
        checks.Expect(host.calls.size() == calls, "selector %d called the host", selector);
    }
    for (int16_t request : {int16_t(3), int16_t(9), int16_t(11), int16_t(-1)}) {
        host.Record().requestKind = request;
        const std::vector<uint8_t> before = host.RecordBytes();
        const size_t calls = host.calls.size();
        checks.Expect(entry(host::dsExecute, host.Handle()) == 0,
                      "request %d does not answer 0", request);
        ExpectRecordKept(host, before, {}, "an ignored request", checks);
        checks.Expect(host.calls.size() == calls, "request %d called the host", request);
    }
}

void CheckReports(DeviceEntryFn entry, DeviceHost& host, const char* when, Checks& checks) {
    host.Record().featureFlags = -1;
    host.Record().requestKind = host::drReportFeatures;
    std::vector<uint8_t> before = host.RecordBytes();
    checks.Expect(Execute(entry, host) == 0,
                  "%s: feature report does not answer 0", when);
    checks.Expect(host.Record().featureFlags == host::kDvDeviceFeatures,
                  "%s: features 0x%lx, want 0x181100", when,
                  static_cast<unsigned long>(host.Record().featureFlags));
    ExpectRecordKept(host, before, {{16, 20}}, "the feature report writes only featureFlags",
                     checks);

    // No camera: mode, format and rate are reported, the position stays as it was.
    host.Record().transportMode = 77;
    host.Record().positionFormat = 77;
    host.Record().positionRate = 77;
    host.Record().positionFrames = 123456;
    host.Record().requestKind = host::drReportStatus;
    before = host.RecordBytes();
    checks.Expect(Execute(entry, host) == 0,
                  "%s: status report does not answer 0", when);
    checks.Expect(host.Record().transportMode == 0, "%s: transportMode %d, want 0 (stopped)",
                  when, host.Record().transportMode);
    checks.Expect(host.Record().positionFormat == 0 && host.Record().positionRate == 30,
                  "%s: position format %d and rate %d, want 0 and 30", when,
                  host.Record().positionFormat, host.Record().positionRate);
    checks.Expect(host.Record().positionFrames == 123456,
                  "%s: status without a camera wrote position %ld", when,
                  static_cast<long>(host.Record().positionFrames));
    ExpectRecordKept(host, before, {{6, 8}, {12, 16}}, "the status report without a camera",
                     checks);
}

void CheckConnectWithoutCamera(DeviceEntryFn entry, DeviceHost& host, Checks& checks) {
    host.Record().positionFormat = 77;
    host.Record().positionRate = 77;
    const std::vector<uint8_t> before = host.RecordBytes();
    const size_t calls = host.calls.size();
    checks.Expect(entry(host::dsConnect, host.Handle()) == -1,
                  "connect where there is no DV camera does not answer -1");
    const std::vector<std::string> made(host.calls.begin() + long(calls), host.calls.end());
    checks.Expect(made == std::vector<std::string>{"hook1", "hook2"},
                  "connect without a camera called: %s; want hook1, hook2", Joined(made).c_str());
    checks.Expect(host.Record().positionFormat == 0 && host.Record().positionRate == 30,
                  "connect set position format %d and rate %d, want 0 and 30",
                  host.Record().positionFormat, host.Record().positionRate);
    host::DevicePluginProcFn proc = host.Record().pluginProc;
    if (checks.Expect(proc != nullptr && memcmp(&before[48], &host.Record().pluginProc, 4) != 0,
                      "connect left no procedure in pluginProc")) {
        checks.Expect(proc() == 1, "the plug-in's procedure does not answer 1");
    }
    ExpectRecordKept(host, before, {{12, 16}, {48, 52}}, "connect writes pluginProc, format, rate",
                     checks);
    ExpectNoInterfaces(host, "connect without a camera", checks);
}

void CheckShutdown(DeviceEntryFn entry, DeviceHost& host, Checks& checks) {
    checks.Expect(entry(host::dsShutdown, host.Handle()) == 0, "shutdown does not answer 0");
    checks.Expect(host.releasedOwnHandle, "shutdown did not give the state block back");
}

}  // namespace

void CheckDeviceSelectors(FARPROC entryAddress, Checks& checks) {
    auto entry = reinterpret_cast<DeviceEntryFn>(reinterpret_cast<void*>(entryAddress));
    CheckStartupWithoutMemory(entry, checks);
    DeviceHost host;
    CheckStartup(entry, host, checks);
    CheckIgnoredCalls(entry, host, checks);
    CheckReports(entry, host, "before connect", checks);
    CheckConnectWithoutCamera(entry, host, checks);
    CheckReports(entry, host, "after a failed connect", checks);
    CheckShutdown(entry, host, checks);
}
