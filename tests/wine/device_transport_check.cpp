// DvDevice's transport commands on Wine's window system: every mode's message reaches every
// descendant of the active window and no other window, export to tape reaches the descendants
// of the host window, and the warning box appears, ownerless, while the deck is not stopped.
// Needs a display (run_wine_stage.sh runs it under a virtual X server).
#include "tests/wine/device_checks.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/wine/device_host.h"

namespace {

using host::DeviceEntryFn;

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

constexpr char kWindowClass[] = "DvWineRunnerWindow";

// Two trees: the active window with two children and a grandchild, and the host window with a
// child and a grandchild. The roots themselves must receive nothing.
struct WindowTrees {
    HWND active = nullptr;
    std::vector<HWND> activeDescendants;
    HWND hostWindow = nullptr;
    std::vector<HWND> hostDescendants;

    bool Create() {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassA(&windowClass);
        active = Top("active");
        hostWindow = Top("host");
        if (!active || !hostWindow) return false;
        HWND a1 = Child(active), a2 = Child(active), a1x = a1 ? Child(a1) : nullptr;
        HWND h1 = Child(hostWindow), h1x = h1 ? Child(h1) : nullptr;
        activeDescendants = {a1, a2, a1x};
        hostDescendants = {h1, h1x};
        for (HWND w : activeDescendants) if (!w) return false;
        for (HWND w : hostDescendants) if (!w) return false;
        ShowWindow(active, SW_SHOW);
        SetForegroundWindow(active);
        SetActiveWindow(active);
        return GetActiveWindow() == active;
    }
    ~WindowTrees() {
        if (active) DestroyWindow(active);
        if (hostWindow) DestroyWindow(hostWindow);
    }

private:
    static HWND Top(const char* title) {
        return CreateWindowA(kWindowClass, title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    static HWND Child(HWND parent) {
        return CreateWindowA(kWindowClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    }
};

struct Posted {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message of the application range waiting in this thread's queue.
std::vector<Posted> TakePosted() {
    std::vector<Posted> posted;
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_USER, 0x7FFF, PM_REMOVE)) {
        posted.push_back({message.hwnd, message.message, message.wParam, message.lParam});
    }
    return posted;
}

// `message` posted exactly once to each of `to` with both parameters 0, and nothing else.
void ExpectPostedToEach(const std::vector<Posted>& posted, UINT message,
                        const std::vector<HWND>& to, const char* what, Checks& checks) {
    bool ok = posted.size() == to.size();
    for (const Posted& p : posted) {
        ok = ok && p.message == message && p.wParam == 0 && p.lParam == 0 &&
             std::count(to.begin(), to.end(), p.window) == 1;
    }
    std::vector<HWND> reached;
    for (const Posted& p : posted) reached.push_back(p.window);
    std::sort(reached.begin(), reached.end());
    ok = ok && std::adjacent_find(reached.begin(), reached.end()) == reached.end();
    if (ok || posted.empty()) {
        checks.Expect(ok, "%s: nothing posted, want %u to %u windows", what, message,
                      unsigned(to.size()));
        return;
    }
    checks.Expect(false, "%s: %u messages posted (first %u to %p, %lu, %ld), want %u to %u windows",
                  what, unsigned(posted.size()), posted[0].message,
                  static_cast<void*>(posted[0].window), static_cast<unsigned long>(posted[0].wParam),
                  static_cast<long>(posted[0].lParam), message, unsigned(to.size()));
}

int16_t ReportedMode(DeviceEntryFn entry, DeviceHost& host) {
    host.Record().requestKind = host::drReportStatus;
    entry(host::dsExecute, host.Handle());
    return host.Record().transportMode;
}

struct ModeRow {
    int16_t mode;
    UINT message;      // 0: none posted
    int16_t modeAfter; // currentMode afterwards, as the status report tells it
};

// In this order, so that each mode that changes nothing follows one that set a mode of its own.
const ModeRow kModes[] = {
    {1, 1125, 1},  {4, 1126, 4},   {2, 0, 4},    {5, 1130, 5},   {6, 1129, 6}, {3, 0, 6},
    {9, 1127, 9},  {10, 1128, 10}, {8, 0, 10},   {11, 0, 10},    {-1, 0, 10},  {7, 0, 7},
    {0, 1124, 0},
};

void CheckModes(DeviceEntryFn entry, DeviceHost& host, const WindowTrees& trees, Checks& checks) {
    for (const ModeRow& row : kModes) {
        host.Record().requestKind = host::drChangeMode;
        host.Record().transportMode = row.mode;
        checks.Expect(entry(host::dsExecute, host.Handle()) == 0, "mode %d does not answer 0",
                      row.mode);
        const std::vector<Posted> posted = TakePosted();
        const std::string what = "mode " + std::to_string(row.mode);
        if (row.message) {
            ExpectPostedToEach(posted, row.message, trees.activeDescendants, what.c_str(), checks);
        } else {
            checks.Expect(posted.empty(), "%s posted %u messages, want none", what.c_str(),
                          unsigned(posted.size()));
        }
        const int16_t after = ReportedMode(entry, host);
        checks.Expect(after == row.modeAfter, "%s: current mode %d afterwards, want %d",
                      what.c_str(), after, row.modeAfter);
    }
}

// What the warning box showed; the hook closes it as soon as it is active.
struct WarningSeen {
    HWND box = nullptr;
    int boxes = 0;
    std::string caption;
    std::string text;
    HWND owner = nullptr;
    int buttons = 0;
};
WarningSeen* g_warning = nullptr;

BOOL CALLBACK ReadBoxChild(HWND child, LPARAM) {
    char className[32] = {}, text[256] = {};
    GetClassNameA(child, className, sizeof className);
    GetWindowTextA(child, text, sizeof text);
    // The box is not shown yet when it activates: a button's own style says whether it shows.
    const bool shown = (GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) != 0;
    if (lstrcmpiA(className, "Button") == 0 && shown) ++g_warning->buttons;
    if (lstrcmpiA(className, "Static") == 0 && text[0]) g_warning->text = text;
    return TRUE;
}

LRESULT CALLBACK CloseWarningBox(int code, WPARAM w, LPARAM l) {
    HWND box = reinterpret_cast<HWND>(w);
    char className[32] = {};
    if (code == HCBT_ACTIVATE && g_warning) GetClassNameA(box, className, sizeof className);
    // A message box is a dialog; the active window taking the focus back afterwards is not.
    if (lstrcmpA(className, "#32770") == 0 && box != g_warning->box) {
        g_warning->box = box;
        char caption[256] = {};
        GetWindowTextA(box, caption, sizeof caption);
        ++g_warning->boxes;
        g_warning->caption = caption;
        g_warning->owner = GetWindow(box, GW_OWNER);
        EnumChildWindows(box, ReadBoxChild, 0);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    return CallNextHookEx(nullptr, code, w, l);
}

void CheckExportToTape(DeviceEntryFn entry, DeviceHost& host, const WindowTrees& trees,
                       Checks& checks) {
    // Stopped (the last mode row): 1224 to the host window's descendants, asked for anew.
    host.SetHostWindow(trees.hostWindow);
    const size_t calls = host.calls.size();
    host.Record().requestKind = host::drExportToTape;
    checks.Expect(entry(host::dsExecute, host.Handle()) == 0,
                  "export to tape does not answer 0");
    ExpectPostedToEach(TakePosted(), host::kExportToTapeMessage, trees.hostDescendants,
                       "export to tape while stopped", checks);
    checks.Expect(host.calls.size() == calls + 1 && host.calls.back() == "window",
                  "export to tape did not ask the host for its window once");

    // Mode 7 posts nothing but leaves the deck not stopped: a warning instead of the message.
    host.Record().requestKind = host::drChangeMode;
    host.Record().transportMode = 7;
    entry(host::dsExecute, host.Handle());
    TakePosted();
    WarningSeen seen;
    g_warning = &seen;
    HHOOK hook = SetWindowsHookExA(WH_CBT, CloseWarningBox, nullptr, GetCurrentThreadId());
    host.Record().requestKind = host::drExportToTape;
    checks.Expect(entry(host::dsExecute, host.Handle()) == 0,
                  "export to tape while not stopped does not answer 0");
    if (hook) UnhookWindowsHookEx(hook);
    g_warning = nullptr;
    checks.Expect(TakePosted().empty(), "export to tape while not stopped posted a message");
    if (!checks.Expect(seen.boxes == 1, "export to tape while not stopped showed %d boxes, want 1",
                       seen.boxes))
        return;
    checks.Expect(seen.caption == "Device Control Plug-in", "warning caption \"%s\"",
                  seen.caption.c_str());
    checks.Expect(seen.text == "You should stop DVCAM when export to tape.",
                  "warning text \"%s\"", seen.text.c_str());
    checks.Expect(seen.owner == nullptr, "the warning box has an owner window");
    checks.Expect(seen.buttons == 1, "the warning box has %d buttons, want OK alone",
                  seen.buttons);
    checks.Expect(ReportedMode(entry, host) == 7, "the warning changed the current mode");
}

}  // namespace

void CheckDeviceTransport(FARPROC entryAddress, Checks& checks) {
    auto entry = reinterpret_cast<DeviceEntryFn>(reinterpret_cast<void*>(entryAddress));
    WindowTrees trees;
    if (!checks.Expect(trees.Create(), "no window system: windows cannot be created and activated"))
        return;
    TakePosted();
    DeviceHost host;
    if (!checks.Expect(entry(host::dsStartup, host.Handle()) == 0, "start-up does not answer 0"))
        return;
    CheckModes(entry, host, trees, checks);
    CheckExportToTape(entry, host, trees, checks);
    checks.Expect(entry(host::dsShutdown, host.Handle()) == 0, "shutdown does not answer 0");
}

int CheckDeviceTransportIn(const char* pluginFolder) {
    Checks checks("transport");
    const std::string path = std::string(pluginFolder) + "\\DvDevice.prm";
    HMODULE module = LoadLibraryA(path.c_str());
    if (!checks.Expect(module != nullptr, "DvDevice.prm does not load (error %lu)",
                       GetLastError()))
        return checks.Finish();
    FARPROC entry = GetProcAddress(module, host::kDeviceEntryName);
    if (checks.Expect(entry != nullptr, "no export %s", host::kDeviceEntryName)) {
        CheckDeviceTransport(entry, checks);
    }
    FreeLibrary(module);
    return checks.Finish();
}
