// A 5 x 7 bitmap font of the ten digits, for drawing frame numbers large.
#pragma once

#include <cstdint>

inline constexpr int kDigitColumns = 5;
inline constexpr int kDigitRows = 7;

// Row `row` (0 at the top) of digit `digit`: bit 4 is the leftmost column.
uint8_t DigitRow(int digit, int row);
