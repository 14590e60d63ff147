// The statically linked C++ runtime's load and unload in every Windows module, so that a host
// which loads and frees a plug-in again and again (a plug-in scan, a reload) gets back all it
// gave. Pieces of the runtime that would stay behind at each unload:
//  - the unwinder's frame registry makes the semaphore of its lock the first time the lock is
//    taken, which is when the image's unwind tables are registered (the first static
//    constructor), and never closes it;
//  - the C++ runtime's emergency exception pool (a heap block of about 18.5 KB) and the
//    semaphore of the pool's lock, both made by a static constructor and never released.
//
// The registry's lock is taken only when the runtime believes the process runs threads
// (_CRT_MT). Registration and deregistration happen under the loader lock, before any thread
// can call into the image and after the last has left, so they need no lock: the runtime's
// hooks before the static constructors and before the exit-time routines turn it off, and the
// first prioritised constructor turns it back on for the module's life. (An exception thrown
// while the module is loaded still makes the registry create its lock; that one handle stays
// with the process.)
//
// The pool is handed back through the runtime's own release (__gnu_cxx::__freeres). The lock
// cannot be reached by name, so the semaphore is caught as it is made: every CreateSemaphoreW
// of the image goes through this file, and the first one after the constructor that runs just
// before the runtime's own (the pool's) is remembered and closed at unload.
#include <windows.h>

namespace __gnu_cxx {
void __freeres();  // the C++ runtime's release of its emergency pool
}

// The runtime's threading switch. Defined here, the runtime's own default stays out of the
// image; the runtime sets it (to 2) at every attach, before the entry point.
extern "C" {
int _CRT_MT = 2;
}

namespace {

int g_threadsSwitch = 2;

void RegistryUnlocked() {
    if (_CRT_MT) g_threadsSwitch = _CRT_MT;
    _CRT_MT = 0;
}

// The first constructor after the registration of the unwind tables (which the runtime runs
// before every prioritised constructor).
__attribute__((constructor(101))) void RegistryLockedForTheModulesLife() { _CRT_MT = g_threadsSwitch; }

bool g_catchNextSemaphore = false;
HANDLE g_poolLock = nullptr;

HANDLE WINAPI CreateSemaphoreOfTheImage(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                                        LONG maximumCount, LPCWSTR name) {
    typedef HANDLE(WINAPI * Create)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateSemaphoreW");
    if (!found) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    const HANDLE made = reinterpret_cast<Create>(reinterpret_cast<void*>(found))(
        attributes, initialCount, maximumCount, name);
    // The runtime's locks make theirs unnamed, empty, with room for 65535 waiters.
    const bool aRuntimeLock = !attributes && initialCount == 0 && maximumCount == 65535 && !name;
    if (g_catchNextSemaphore && made && aRuntimeLock) {
        g_poolLock = made;
        g_catchNextSemaphore = false;
    }
    return made;
}

// The last of the prioritised constructors: it runs just before those of the default priority
// (65535), of which the runtime's, linked last, run first.
__attribute__((constructor(65534))) void CatchThePoolsLock() { g_catchNextSemaphore = true; }

}  // namespace

// The image's import of CreateSemaphoreW: defined here, the linker takes it instead of the
// system library's, for the runtime's code as for ours.
extern "C" {
extern const void* const g_createSemaphoreImport __asm__("__imp__CreateSemaphoreW@16");
const void* const g_createSemaphoreImport = reinterpret_cast<const void*>(&CreateSemaphoreOfTheImage);
}

// The runtime calls this with the loader's reasons: at load after its own set-up and before
// the static constructors, at unload before the exit-time routines. It is not the module's
// entry routine (DllMain is); nothing of the runtime's uses the pool or its lock after it.
extern "C" BOOL WINAPI RuntimeHook(HINSTANCE, DWORD reason, LPVOID) __asm__("_DllEntryPoint@12");
extern "C" BOOL WINAPI RuntimeHook(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) RegistryUnlocked();
    if (reason == DLL_PROCESS_DETACH) {
        __gnu_cxx::__freeres();
        if (g_poolLock) CloseHandle(g_poolLock);
        g_poolLock = nullptr;
        RegistryUnlocked();
    }
    return TRUE;
}
