// The two environment settings the media filters read. Both exist so tests can steer the
// filters without a user-visible option: neither is a product setting.
//
//   DV_DVENC_INPUT=rgb32     the DV encoder's input accepts RGB32 only, so a test can make
//                            intelligent connection insert the colour converter
//   DV_AVI_RIFF_LIMIT=BYTES  where the AVI multiplexer switches to OpenDML extension RIFFs,
//                            so a test can cross the switch point with a small file
#pragma once

#include <cstdint>

namespace dvmedia {

// Read at each call, so a test may change the setting between graphs.
bool DvEncoderInputIsRgb32Only();

// The RIFF limit to lay the file out with: the setting when it is a plain positive decimal
// number, else 1 GiB (the AVI 1.0 limit that readers of the first RIFF expect).
uint64_t AviRiffLimit();

inline constexpr uint64_t kDefaultAviRiffLimit = 1ull << 30;

}  // namespace dvmedia
