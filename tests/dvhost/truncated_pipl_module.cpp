// A module whose property list is cut short; its entry point must never be called.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t xCompileEntry(uint32_t, void*, void*, int32_t) {
    __builtin_trap();
}
