// Turns the host's rendered frame (32-bit pixels B, G, R and a fourth byte) into the export's
// RGB24 frame buffer (B, G, R), pixel for pixel in memory order: rows keep their order and the
// fourth byte is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

void ConvertHostPixelsToRgb24(const uint8_t* hostPixels, uint8_t* rgb24, size_t pixelCount);
