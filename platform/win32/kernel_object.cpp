#include "platform/win32/kernel_object.h"

#include <mutex>
#include <unordered_map>

namespace dvwin32 {
namespace {

// Handle values start well above the small integers code mistakes for handles and step by 4
// as Windows handles do; they are not reused, so a stale handle never names a newer object.
constexpr uintptr_t kFirstHandle = 0x10000;
constexpr uintptr_t kHandleStep = 4;

struct TableState {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = kFirstHandle;
};

TableState& State() {
    static TableState* state = new TableState;  // outlives threads still running at exit
    return *state;
}

}  // namespace

HandleTable& HandleTable::Instance() {
    static HandleTable table;
    return table;
}

HANDLE HandleTable::Insert(std::shared_ptr<KernelObject> object) {
    TableState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    uintptr_t value = state.next;
    state.next += kHandleStep;
    if (state.next < kFirstHandle) state.next = kFirstHandle;  // wrapped after ~10^9 handles
    state.objects[value] = std::move(object);
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleTable::Lookup(HANDLE handle) const {
    TableState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == state.objects.end() ? nullptr : it->second;
}

bool HandleTable::Remove(HANDLE handle) {
    std::shared_ptr<KernelObject> doomed;  // destroyed after the lock is released
    TableState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == state.objects.end()) return false;
    doomed = std::move(it->second);
    state.objects.erase(it);
    return true;
}

}  // namespace dvwin32

// Any kind of handle; the object itself goes when its last user lets go of it.
EXTERN_C BOOL WINAPI CloseHandle(HANDLE handle) {
    if (!dvwin32::HandleTable::Instance().Remove(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
