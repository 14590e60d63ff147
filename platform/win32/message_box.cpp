// MessageBoxA: the host decides how a message reaches the user.
#include <dv_host_ui.h>

#include <cstdio>
#include <mutex>

namespace {

int DefaultMessageBox(HWND, const char* text, const char* caption, UINT, void*) {
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "Error", text ? text : "");
    std::fflush(stderr);
    return IDOK;
}

struct HandlerSlot {
    std::mutex lock;
    DvMessageBoxHandler handler = &DefaultMessageBox;
    void* context = nullptr;
};

HandlerSlot& Slot() {
    static HandlerSlot slot;
    return slot;
}

}  // namespace

EXTERN_C void DvSetMessageBoxHandler(DvMessageBoxHandler handler, void* context) {
    std::lock_guard<std::mutex> guard(Slot().lock);
    Slot().handler = handler ? handler : &DefaultMessageBox;
    Slot().context = handler ? context : nullptr;
}

// The handler runs without the slot's lock, so it may itself show a message or swap handlers.
EXTERN_C int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    DvMessageBoxHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> guard(Slot().lock);
        handler = Slot().handler;
        context = Slot().context;
    }
    return handler(owner, text, caption, type, context);
}
