#include "import/pixel_mapping.h"

#include <cstddef>
#include <vector>

namespace {

inline void PutPixel(uint8_t* out, const uint8_t* bgr) {
    out[0] = bgr[0];
    out[1] = bgr[1];
    out[2] = bgr[2];
    out[3] = 0;
}

// Row y of the image lies at row H - 1 - y of the buffer.
inline uint8_t* RowOf(const HostPicture& d, int32_t y) {
    return d.pixels + int64_t(d.height - 1 - y) * d.rowBytes;
}

}  // namespace

bool HostPictureFits(const HostPicture& d) {
    if (!d.pixels || d.width <= 0 || d.height <= 0) return false;
    if (int64_t(d.rowBytes) < int64_t(d.width) * 4) return false;
    if (d.bufferBytes != 0 && int64_t(d.height) * d.rowBytes > int64_t(d.bufferBytes)) return false;
    return true;
}

void MapToHostPicture(const SourcePicture& s, const HostPicture& d) {
    if (d.width == s.width) {
        for (int32_t y = 0; y < d.height; ++y) {
            const uint8_t* in = s.bgr + (int64_t(s.height) * y / d.height) * s.width * 3;
            uint8_t* out = RowOf(d, y);
            for (int32_t x = 0; x < d.width; ++x) PutPixel(out + 4 * x, in + 3 * x);
        }
        return;
    }
    // The source column of every destination column, worked out once for all rows.
    std::vector<int32_t> columnOffset(size_t(d.width));
    for (int32_t x = 0; x < d.width; ++x) {
        columnOffset[size_t(x)] = int32_t(int64_t(s.width) * x / d.width) * 3;
    }
    for (int32_t y = 0; y < d.height; ++y) {
        const uint8_t* in = s.bgr + (int64_t(s.height) * y / d.height) * s.width * 3;
        uint8_t* out = RowOf(d, y);
        for (int32_t x = 0; x < d.width; ++x) PutPixel(out + 4 * x, in + columnOffset[size_t(x)]);
    }
}
