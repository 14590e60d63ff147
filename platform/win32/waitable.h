// Objects a thread can wait on (events and threads) and the one lock and condition that all
// waits share. A single condition keeps WaitForMultipleObjects simple and exact: every change
// of a signalled state wakes every waiter, who re-checks its own set of objects. The suite
// waits on a handful of objects at a time, so the extra wake-ups cost nothing measurable.
#pragma once

#include "platform/win32/kernel_object.h"

#include <condition_variable>
#include <mutex>

namespace dv {

std::mutex& WaitLock();
std::condition_variable& WaitCondition();

class Waitable : public KernelObject {
public:
    // Both called with WaitLock held.
    bool IsSignalledLocked() const { return m_signalled; }
    // A successful wait on an auto-reset object takes its signal.
    void ConsumeLocked() {
        if (!m_manualReset) m_signalled = false;
    }

    // Takes WaitLock and wakes all waiters.
    void Signal(bool signalled);

protected:
    Waitable(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

private:
    const bool m_manualReset;
    bool m_signalled;
};

}  // namespace dv
