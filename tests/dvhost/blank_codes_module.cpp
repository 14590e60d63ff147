// A compiler that answers every question and names no code: the host zeroes the records, and
// this module writes only a display name and a size.
#include <cstdint>
#include <cstring>

#include "host/compiler_records.h"
#include "host/compiler_selectors.h"

extern "C" __attribute__((visibility("default"))) int32_t xCompileEntry(uint32_t selector, void*,
                                                                        void* record, int32_t index) {
    if (selector == host::selStartup) {
        std::strcpy(static_cast<host::CompilerInfoRecord*>(record)->displayName, "Blank Codes");
    } else if (selector == host::selVideoFormat) {
        if (index != 0) return 1;
        auto* video = static_cast<host::VideoFormatRecord*>(record);
        video->frameWidth = 720;
        video->frameHeight = 480;
    } else if (selector == host::selAudioFormat) {
        return index == 0 ? 0 : 1;
    }
    return 0;
}
