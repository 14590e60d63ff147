// WaitForSingleObject / WaitForMultipleObjects over events and threads.
#include "platform/win32/waitable.h"

#include <memory>

EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

EXTERN_C DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                             DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Held for the whole wait, so an object closed meanwhile lives until the wait returns.
    std::shared_ptr<dvwin32::Waitable> held[MAXIMUM_WAIT_OBJECTS];
    dvwin32::Waitable* objects[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) {
        held[i] = dvwin32::HandleTable::Instance().LookupAs<dvwin32::Waitable>(handles[i]);
        if (!held[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects[i] = held[i].get();
        // Windows refuses one object named twice in a wait-for-all.
        for (DWORD j = 0; waitAll && j < i; ++j) {
            if (objects[j] == objects[i]) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return WAIT_FAILED;
            }
        }
    }
    return dvwin32::WaitForObjects(objects, count, waitAll != FALSE, milliseconds);
}
