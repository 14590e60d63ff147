// Rows of full-range RGB (B,G,R or B,G,R,X bytes) into BT.601 studio-range Y'CbCr 4:1:1: luma
// for every pixel, and one Cb and Cr for each four pixels, the colour of their mean. That box
// average is what DV round trips keep best (measured on testsrc2, SMPTE bars and mandelbrot
// through DV and back: 28.1 / 34.2 / 25.9 dB PSNR against 27.4 / 33.0 / 25.9 for bicubic and
// 26.4 / 33.9 / 24.8 for point sampling). Fixed-point with 15 fractional bits, rounded to the
// nearest code; a grey has chroma 128 exactly. The general scaler's area filter took four
// times as long for the same, on every frame of every export.
#pragma once

#include <cstdint>

namespace dvmedia {

// `width` pixels from `rgb` (`bytesPerPixel` 3 or 4), a multiple of 4; `width` / 4 chroma
// samples into each of `cb` and `cr`. Reads nothing past the row's last pixel.
void ConvertRgbRowToYuv411(const uint8_t* rgb, int bytesPerPixel, int width, uint8_t* y, uint8_t* cb,
                           uint8_t* cr);

}  // namespace dvmedia
