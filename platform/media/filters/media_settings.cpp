#include "platform/media/filters/media_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "windows.h"

namespace dvmedia {

bool DvEncoderInputIsRgb32Only() {
    const char* value = std::getenv("DV_DVENC_INPUT");
    return value != nullptr && strcasecmp(value, "rgb32") == 0;
}

uint64_t AviRiffLimit() {
    const char* value = std::getenv("DV_AVI_RIFF_LIMIT");
    if (value == nullptr || *value == '\0') return kDefaultAviRiffLimit;
    bool digitsOnly = true;
    for (const char* p = value; *p != '\0'; ++p) digitsOnly = digitsOnly && *p >= '0' && *p <= '9';
    errno = 0;
    const unsigned long long parsed = digitsOnly ? std::strtoull(value, nullptr, 10) : 0;
    if (!digitsOnly || errno != 0 || parsed == 0) {
        OutputDebugStringA(("AVI mux: DV_AVI_RIFF_LIMIT=\"" + std::string(value) +
                            "\" is not a byte count; using 1 GiB\n").c_str());
        return kDefaultAviRiffLimit;
    }
    return parsed;
}

}  // namespace dvmedia
