// The process's windows: classes, the tree of parents and children, and which thread owns
// each window. One lock guards the whole tree; window procedures are always called without it,
// so a procedure may create, destroy or post freely.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dvuser {

struct WindowInfo {
    HWND handle = nullptr;
    HWND parent = nullptr;
    DWORD thread = 0;
    WNDPROC proc = nullptr;
};

class WindowTree {
public:
    static WindowTree& Instance();

    ATOM RegisterClass(const WNDCLASSA& wc);
    bool UnregisterClass(const std::string& name);
    // Null with the thread's last error set when the class is unknown or the parent is gone.
    HWND Create(const std::string& className, HWND parent, DWORD thread);
    // The window and every descendant, deepest first; false for no such window.
    bool Destroy(HWND window, std::vector<WindowInfo>* destroyed);
    void DestroyThreadWindows(DWORD thread);

    bool Find(HWND window, WindowInfo* info) const;
    bool SetUserData(HWND window, LONG_PTR value, LONG_PTR* previous);
    bool UserData(HWND window, LONG_PTR* value) const;
    // Every descendant of `parent` in creation order, parents before their children; every
    // top-level window for a null parent. False when `parent` is not a window.
    bool Descendants(HWND parent, std::vector<HWND>* windows) const;
    HWND TopLevelOf(HWND window) const;
};

// The calling thread's active window, kept with its queue.
HWND ThreadActiveWindow();
void SetThreadActiveWindow(HWND window);
// Forgets the active window of `thread` when it is `window`.
void ForgetActiveWindow(DWORD thread, HWND window);

}  // namespace dvuser
