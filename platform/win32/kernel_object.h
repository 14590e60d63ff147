// Kernel objects behind HANDLEs (events, threads, files) and the process-wide table that
// hands them out. A HANDLE is a number from the table, never a pointer, so a stale, forged
// or already closed handle is refused with ERROR_INVALID_HANDLE instead of being dereferenced.
#pragma once

#include <windows.h>

#include <memory>

namespace dvwin32 {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Thread-safe. An object lives while the table or any caller holds it: CloseHandle drops the
// table's reference, a thread waiting on the object keeps its own until the wait returns.
class HandleTable {
public:
    static HandleTable& Instance();

    HANDLE Insert(std::shared_ptr<KernelObject> object);
    std::shared_ptr<KernelObject> Lookup(HANDLE handle) const;
    // False when the handle is not open.
    bool Remove(HANDLE handle);

    template <typename T>
    std::shared_ptr<T> LookupAs(HANDLE handle) const {
        return std::dynamic_pointer_cast<T>(Lookup(handle));
    }
};

}  // namespace dvwin32
