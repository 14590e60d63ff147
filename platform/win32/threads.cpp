// Threads: a thread handle is a manual-reset waitable that becomes signalled when the thread
// function returns; its exit code reads STILL_ACTIVE until then.
#include "platform/win32/thread_end.h"
#include "platform/win32/waitable.h"

#include <atomic>
#include <condition_variable>

#include <climits>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dvwin32 {
namespace {

std::atomic<ThreadEndHook> g_threadEndHook{nullptr};

DWORD KernelThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

class Thread : public Waitable {
public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID param, bool suspended)
        : Waitable(true, false), m_start(start), m_param(param), m_suspendCount(suspended ? 1 : 0) {}

    // Runs on the new thread. `arg` is a heap copy of the owning pointer, so the object lives
    // until the thread ends even when every handle to it was closed.
    static void* Main(void* arg) {
        std::shared_ptr<Thread> self(std::move(*static_cast<std::shared_ptr<Thread>*>(arg)));
        delete static_cast<std::shared_ptr<Thread>*>(arg);
        self->PublishIdAndWaitUntilResumed();
        DWORD code = self->m_start(self->m_param);
        RunThreadEndHook();
        {
            std::lock_guard<std::mutex> guard(WaitLock());
            self->m_exitCode = code;
        }
        self->Signal(true);
        return nullptr;
    }

    // The id GetCurrentThreadId returns on the new thread; waits until it has started.
    DWORD WaitForId() {
        std::unique_lock<std::mutex> guard(WaitLock());
        m_startChanged.wait(guard, [this] { return m_id != 0; });
        return m_id;
    }

    DWORD ExitCode() const {
        std::lock_guard<std::mutex> guard(WaitLock());
        return m_exitCode;
    }

    // ResumeThread's answer: the suspend count before the call.
    DWORD Resume() {
        std::lock_guard<std::mutex> guard(WaitLock());
        DWORD previous = m_suspendCount;
        if (m_suspendCount > 0 && --m_suspendCount == 0) m_startChanged.notify_all();
        return previous;
    }

private:
    void PublishIdAndWaitUntilResumed() {
        std::unique_lock<std::mutex> guard(WaitLock());
        m_id = KernelThreadId();
        m_startChanged.notify_all();
        m_startChanged.wait(guard, [this] { return m_suspendCount == 0; });
    }

    const LPTHREAD_START_ROUTINE m_start;
    const LPVOID m_param;
    DWORD m_suspendCount;  // guarded by WaitLock, as are the two below
    DWORD m_exitCode = STILL_ACTIVE;
    DWORD m_id = 0;
    std::condition_variable m_startChanged;  // the id is known, or the thread was resumed
};

std::shared_ptr<Thread> LookupThread(HANDLE handle) {
    std::shared_ptr<Thread> thread = HandleTable::Instance().LookupAs<Thread>(handle);
    if (!thread) SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

}  // namespace

void SetThreadEndHook(ThreadEndHook hook) { g_threadEndHook.store(hook); }

void RunThreadEndHook() {
    if (ThreadEndHook hook = g_threadEndHook.load()) hook();
}

}  // namespace dvwin32

EXTERN_C HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize,
                                    LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                                    LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<dvwin32::Thread>(start, param, (flags & CREATE_SUSPENDED) != 0);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0) {
        const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attr, stackSize < minimum ? minimum : stackSize);
    }
    auto* arg = new std::shared_ptr<dvwin32::Thread>(thread);
    pthread_t id;
    int error = pthread_create(&id, &attr, &dvwin32::Thread::Main, arg);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        delete arg;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE handle = dvwin32::HandleTable::Instance().Insert(thread);
    DWORD newId = thread->WaitForId();
    if (threadId) *threadId = newId;
    return handle;
}

EXTERN_C DWORD WINAPI ResumeThread(HANDLE handle) {
    std::shared_ptr<dvwin32::Thread> thread = dvwin32::LookupThread(handle);
    return thread ? thread->Resume() : static_cast<DWORD>(-1);
}

EXTERN_C BOOL WINAPI GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    std::shared_ptr<dvwin32::Thread> thread = dvwin32::LookupThread(handle);
    if (!thread) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = thread->ExitCode();
    return TRUE;
}

// Priorities are advisory on Windows too; Linux gives unprivileged threads no higher ones, so
// the call only checks its handle.
EXTERN_C BOOL WINAPI SetThreadPriority(HANDLE handle, int) {
    return dvwin32::LookupThread(handle) ? TRUE : FALSE;
}

EXTERN_C DWORD WINAPI GetCurrentThreadId(void) { return dvwin32::KernelThreadId(); }
