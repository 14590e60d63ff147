#include "platform/win32/waitable.h"

namespace dv {

std::mutex& WaitLock() {
    static std::mutex* lock = new std::mutex;  // threads may still wait while statics die
    return *lock;
}

std::condition_variable& WaitCondition() {
    static std::condition_variable* condition = new std::condition_variable;
    return *condition;
}

void Waitable::Signal(bool signalled) {
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        m_signalled = signalled;
    }
    if (signalled) WaitCondition().notify_all();
}

}  // namespace dv
