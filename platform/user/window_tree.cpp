#include "platform/user/window_tree.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace dvuser {
namespace {

struct Node {
    WindowInfo info;
    LONG_PTR userData = 0;
    std::vector<HWND> children;  // creation order
};

struct ClassEntry {
    ATOM atom;
    WNDPROC proc;
};

struct TreeState {
    mutable std::mutex lock;
    std::map<std::string, ClassEntry> classes;
    std::map<HWND, Node> windows;
    std::vector<HWND> topLevel;
    uintptr_t nextHandle = 0x10010;
    ATOM nextAtom = 0xC000;  // registered class atoms lie in 0xC000..0xFFFF
};

// Never destroyed: threads that end during process exit still tear down their windows.
TreeState& State() {
    static TreeState* state = new TreeState;
    return *state;
}

void Unlink(TreeState& s, HWND window, HWND parent) {
    std::vector<HWND>& siblings = parent ? s.windows[parent].children : s.topLevel;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
}

void CollectSubtree(const TreeState& s, HWND window, std::vector<HWND>* out) {
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return;
    for (HWND child : it->second.children) {
        out->push_back(child);
        CollectSubtree(s, child, out);
    }
}

}  // namespace

WindowTree& WindowTree::Instance() {
    static WindowTree tree;
    return tree;
}

ATOM WindowTree::RegisterClass(const WNDCLASSA& wc) {
    if (!wc.lpszClassName || !wc.lpfnWndProc || IS_INTRESOURCE(wc.lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    TreeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.classes.count(wc.lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    const ATOM atom = s.nextAtom++;
    s.classes[wc.lpszClassName] = {atom, wc.lpfnWndProc};
    return atom;
}

bool WindowTree::UnregisterClass(const std::string& name) {
    TreeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.classes.erase(name)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return false;
    }
    return true;
}

HWND WindowTree::Create(const std::string& className, HWND parent, DWORD thread) {
    TreeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto cls = s.classes.find(className);
    if (cls == s.classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (parent && !s.windows.count(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 2;
    Node node;
    node.info = {handle, parent, thread, cls->second.proc};
    s.windows[handle] = node;
    (parent ? s.windows[parent].children : s.topLevel).push_back(handle);
    return handle;
}

bool WindowTree::Destroy(HWND window, std::vector<WindowInfo>* destroyed) {
    TreeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return false;
    std::vector<HWND> subtree;
    CollectSubtree(s, window, &subtree);
    std::reverse(subtree.begin(), subtree.end());
    subtree.push_back(window);
    Unlink(s, window, it->second.info.parent);
    for (HWND h : subtree) {
        auto node = s.windows.find(h);
        if (destroyed) destroyed->push_back(node->second.info);
        s.windows.erase(node);
    }
    return true;
}

void WindowTree::DestroyThreadWindows(DWORD thread) {
    std::vector<HWND> owned;
    {
        TreeState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        for (const auto& entry : s.windows) {
            if (entry.second.info.thread == thread) owned.push_back(entry.first);
        }
    }
    for (HWND h : owned) Destroy(h, nullptr);  // a child may already have gone with its parent
}

bool WindowTree::Find(HWND window, WindowInfo* info) const {
    TreeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return false;
    if (info) *info = it->second.info;
    return true;
}

bool WindowTree::SetUserData(HWND window, LONG_PTR value, LONG_PTR* previous) {
    TreeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return false;
    *previous = std::exchange(it->second.userData, value);
    return true;
}

bool WindowTree::UserData(HWND window, LONG_PTR* value) const {
    TreeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return false;
    *value = it->second.userData;
    return true;
}

bool WindowTree::Descendants(HWND parent, std::vector<HWND>* windows) const {
    TreeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!parent) {
        *windows = s.topLevel;
        return true;
    }
    if (!s.windows.count(parent)) return false;
    CollectSubtree(s, parent, windows);
    return true;
}

HWND WindowTree::TopLevelOf(HWND window) const {
    TreeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.windows.find(window);
    while (it != s.windows.end() && it->second.info.parent)
        it = s.windows.find(it->second.info.parent);
    return it == s.windows.end() ? nullptr : it->first;
}

}  // namespace dvuser
