// What the compiler's entry point answers the host.
#pragma once

#include <cstdint>

inline constexpr int32_t kCompileServed = 0;
// A format index the plug-in does not offer, a request it cannot serve (a missing record or
// host service, no memory), or an export whose file could not be written completely.
inline constexpr int32_t kCompileRefused = 1;
