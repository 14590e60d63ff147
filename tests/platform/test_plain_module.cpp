// A loadable library that is no COM server and has no resources; it links the platform, so
// the platform's exports are reachable through it by dlsym but are not its own.
#include <windows.h>

EXTERN_C __attribute__((visibility("default"))) int TestPlainValue(void) {
    return static_cast<int>(GetTickCount() & 0) + 7;
}
