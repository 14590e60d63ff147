// The window and message calls. Windows belong to their creating thread: only it destroys them
// and dispatches their messages; any thread may post to them.
#include "platform/user/message_queue.h"
#include "platform/user/window_tree.h"

#include <unistd.h>

#include <vector>

namespace {

constexpr DWORD kErrorTopLevelWithChildStyle = 1406;  // ERROR_TLW_WITH_WSCHILD
constexpr DWORD kErrorInvalidIndex = 1413;            // ERROR_INVALID_INDEX
constexpr DWORD kErrorInvalidThreadId = 1444;         // ERROR_INVALID_THREAD_ID

dvuser::WindowTree& Tree() { return dvuser::WindowTree::Instance(); }

bool FindWindow(HWND window, dvuser::WindowInfo* info) {
    if (Tree().Find(window, info)) return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// A filter window for GetMessage/PeekMessage: null, (HWND)-1 or a window of this thread.
bool IsValidFilterWindow(HWND window) {
    if (!window || window == reinterpret_cast<HWND>(-1)) return true;
    dvuser::WindowInfo info;
    if (!FindWindow(window, &info)) return false;
    if (info.thread == GetCurrentThreadId()) return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    return msg;
}

}  // namespace

EXTERN_C ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Tree().RegisterClass(*wc);
}

EXTERN_C BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (!className || IS_INTRESOURCE(className)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    return Tree().UnregisterClass(className) ? TRUE : FALSE;
}

EXTERN_C HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR, DWORD style, int, int, int,
                                     int, HWND parent, HMENU, HINSTANCE, LPVOID) {
    if (!className || IS_INTRESOURCE(className)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if ((style & WS_CHILD) && !parent) {
        SetLastError(kErrorTopLevelWithChildStyle);
        return nullptr;
    }
    dvuser::EnsureThreadQueue();
    return Tree().Create(className, parent, GetCurrentThreadId());
}

EXTERN_C BOOL WINAPI DestroyWindow(HWND window) {
    dvuser::WindowInfo info;
    if (!FindWindow(window, &info)) return FALSE;
    if (info.thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::vector<dvuser::WindowInfo> destroyed;
    if (!Tree().Destroy(window, &destroyed)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    for (const dvuser::WindowInfo& gone : destroyed) {
        dvuser::DropWindowMessages(gone.thread, gone.handle);
        dvuser::ForgetActiveWindow(gone.thread, gone.handle);
    }
    return TRUE;
}

EXTERN_C BOOL WINAPI IsWindow(HWND window) { return window && Tree().Find(window, nullptr); }

EXTERN_C HWND WINAPI GetParent(HWND window) {
    dvuser::WindowInfo info;
    return FindWindow(window, &info) ? info.parent : nullptr;
}

EXTERN_C DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
    dvuser::WindowInfo info;
    if (!FindWindow(window, &info)) return 0;
    if (processId) *processId = DWORD(getpid());
    return info.thread;
}

EXTERN_C LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    if (index != GWLP_USERDATA) {
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    LONG_PTR previous = 0;
    if (!Tree().SetUserData(window, value, &previous)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);  // a previous value of 0 is then no failure
    return previous;
}

EXTERN_C LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
    if (index != GWLP_USERDATA) {
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    LONG_PTR value = 0;
    if (!Tree().UserData(window, &value)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return value;
}

EXTERN_C LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

EXTERN_C HWND WINAPI GetActiveWindow(void) {
    HWND active = dvuser::ThreadActiveWindow();
    return active && Tree().Find(active, nullptr) ? active : nullptr;
}

// Activation is per thread and always lands on a top-level window.
EXTERN_C HWND WINAPI SetActiveWindow(HWND window) {
    const HWND previous = GetActiveWindow();
    if (!window) {
        dvuser::SetThreadActiveWindow(nullptr);
        return previous;
    }
    dvuser::WindowInfo info;
    if (!FindWindow(window, &info)) return nullptr;
    if (info.thread != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    dvuser::SetThreadActiveWindow(Tree().TopLevelOf(window));
    return previous;
}

// The list is taken first: windows made by a callback are not visited, destroyed ones skipped.
EXTERN_C BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<HWND> windows;
    if (!Tree().Descendants(parent, &windows)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    for (HWND window : windows) {
        if (!Tree().Find(window, nullptr)) continue;
        if (!proc(window, param)) break;
    }
    return TRUE;
}

EXTERN_C BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) return PostThreadMessageA(GetCurrentThreadId(), message, wParam, lParam);
    dvuser::WindowInfo info;
    if (!FindWindow(window, &info)) return FALSE;
    DWORD error = dvuser::PostToThread(info.thread, MakeMessage(window, message, wParam, lParam));
    if (error == kErrorInvalidThreadId)
        error = ERROR_INVALID_WINDOW_HANDLE;  // its thread is ending
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

EXTERN_C BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam,
                                        LPARAM lParam) {
    if (threadId == GetCurrentThreadId()) dvuser::EnsureThreadQueue();
    const DWORD error =
        dvuser::PostToThread(threadId, MakeMessage(nullptr, message, wParam, lParam));
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

EXTERN_C void WINAPI PostQuitMessage(int exitCode) {
    PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, WPARAM(exitCode), 0);
}

EXTERN_C BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!IsValidFilterWindow(window)) return -1;
    dvuser::TakeMessage(msg, window, filterMin, filterMax, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

EXTERN_C BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                                  UINT removeFlags) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsValidFilterWindow(window)) return FALSE;
    return dvuser::TakeMessage(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0,
                               false)
               ? TRUE
               : FALSE;
}

EXTERN_C LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    dvuser::WindowInfo info;
    if (!FindWindow(msg->hwnd, &info)) return 0;
    if (info.thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return info.proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
