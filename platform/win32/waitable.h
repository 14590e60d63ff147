// Objects a thread can wait on (events and threads), and the waits on them.
//
// One lock guards every object's signalled state and its list of waits, so a wait on several
// objects sees and takes their signals at one instant, as WaitForMultipleObjects does. Each
// wait sleeps on a condition of its own, and a signal is handed out as the kernel hands it
// out: when an object becomes signalled, the waits it satisfies (oldest first) take their
// objects there and then and only those are woken. An auto-reset event set while threads wait
// on it releases exactly one of them and stays unsignalled; a thread waiting on another object
// is not woken at all.
#pragma once

#include "platform/win32/kernel_object.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace dvwin32 {

// Guards every object's signal and list of waits (and what a thread object keeps beside them).
std::mutex& WaitLock();

struct WaitBlock;

class Waitable : public KernelObject {
public:
    // Called with WaitLock held.
    bool IsSignalledLocked() const { return m_signalled; }

    // Sets or clears the signal; setting it releases the waits it now satisfies.
    void Signal(bool signalled);

protected:
    Waitable(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

private:
    friend struct WaitBlock;

    // A successful wait on an auto-reset object takes its signal.
    void ConsumeLocked() {
        if (!m_manualReset) m_signalled = false;
    }

    const bool m_manualReset;
    bool m_signalled;
    std::vector<std::shared_ptr<WaitBlock>> m_waits;  // oldest first; guarded by WaitLock
};

// The wait of WaitForMultipleObjects on `count` objects (1 .. MAXIMUM_WAIT_OBJECTS; for a
// wait on all of them, no object twice): WAIT_OBJECT_0 + index or WAIT_TIMEOUT.
DWORD WaitForObjects(Waitable* const* objects, size_t count, bool waitAll, DWORD milliseconds);

}  // namespace dvwin32
