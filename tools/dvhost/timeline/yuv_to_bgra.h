// Rows of a 4:4:4 picture into 8-bit full-range BGRA (alpha opaque), for the movie timeline's
// workers: the scaler's own conversion from 4:4:4 to packed RGB runs a general filter per pixel
// and took more time than the scaling itself. The arithmetic is fixed-point with 13 fractional
// bits, rounded to the nearest code value, the same on the vector path and off it.
#pragma once

#include <cstdint>

class YuvToBgra {
public:
    // `coefficients`: red from Cr, blue from Cb, green from Cb, green from Cr, in 16.16 for
    // studio-range chroma, as the scaler's tables give them (sws_getCoefficients).
    // `fullRange`: the picture's codes run 0-255 rather than 16-235 (chroma 16-240).
    YuvToBgra(const int* coefficients, bool fullRange);

    void ConvertRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width, uint8_t* bgra) const;

    // One pixel, as every row converts it.
    void ConvertPixel(int y, int cb, int cr, uint8_t* bgra) const;

private:
    int16_t lumaOffset_;  // 16 for studio range, 0 for full
    int16_t luma_;        // per code of luma, 13 fractional bits
    int16_t redFromCr_;
    int16_t blueFromCb_;
    int16_t greenFromCb_;  // subtracted
    int16_t greenFromCr_;  // subtracted
};
