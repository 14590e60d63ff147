// The pixel formats a surface can have: 24- and 32-bit RGB in the byte order blue, green, red.
// Compiled into the platform and into the multimedia streaming server, which checks the
// surfaces it is given against the same rule.
#pragma once

#include <ddraw.h>

namespace dvddraw {

bool IsServedPixelFormat(const DDPIXELFORMAT& format);
DDPIXELFORMAT Rgb32PixelFormat();

}  // namespace dvddraw
