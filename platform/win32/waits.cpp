// WaitForSingleObject / WaitForMultipleObjects over events and threads.
#include "platform/win32/waitable.h"

#include <chrono>
#include <vector>

namespace dv {
namespace {

using Clock = std::chrono::steady_clock;

// Which objects a wait would take now, or -1 when it must keep waiting. Called with WaitLock.
int SatisfiedIndexLocked(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll) {
    if (waitAll) {
        for (const auto& object : objects) {
            if (!object->IsSignalledLocked()) return -1;
        }
        for (const auto& object : objects) object->ConsumeLocked();
        return 0;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalledLocked()) {
            objects[i]->ConsumeLocked();
            return static_cast<int>(i);
        }
    }
    return -1;
}

DWORD Wait(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> guard(WaitLock());
    for (;;) {
        int index = SatisfiedIndexLocked(objects, waitAll);
        if (index >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(index);
        if (milliseconds == INFINITE) {
            WaitCondition().wait(guard);
        } else if (WaitCondition().wait_until(guard, deadline) == std::cv_status::timeout) {
            index = SatisfiedIndexLocked(objects, waitAll);
            return index >= 0 ? WAIT_OBJECT_0 + static_cast<DWORD>(index) : WAIT_TIMEOUT;
        }
    }
}

bool Contains(const std::vector<std::shared_ptr<Waitable>>& objects, const Waitable* object) {
    for (const auto& existing : objects) {
        if (existing.get() == object) return true;
    }
    return false;
}

}  // namespace
}  // namespace dv

EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

EXTERN_C DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                             DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<dv::Waitable>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<dv::Waitable> object = dv::HandleTable::Instance().LookupAs<dv::Waitable>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Windows refuses one object named twice in a wait-for-all.
        if (waitAll && dv::Contains(objects, object.get())) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return dv::Wait(objects, waitAll != FALSE, milliseconds);
}
