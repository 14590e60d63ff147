// Pixel conversion for the colour space converter: any of the four RGB layouts in, RGB24 or
// RGB32 out, the picture kept upright whatever the orientation of either side.
#pragma once

#include "platform/media/filters/rgb_image.h"

namespace dvmedia {

// Converts `in` into `out`. Both must have the same width and height and a stride that holds
// a row; `out` must be RGB24 or RGB32. 5- and 6-bit channels are widened by repeating their
// top bits, so full intensity stays 255. The X byte of RGB32 output is 0, or copied from
// RGB32 input. Returns false (nothing written) for pictures that do not fit together.
bool ConvertRgbImage(const RgbImageView& in, const RgbImageTarget& out);

}  // namespace dvmedia
