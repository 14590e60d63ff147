#include "tests/dvhost/dvhost_raw_input.h"

#include <fstream>
#include <vector>

namespace dvhosttest {

void WriteRawFrames(const std::string& path, int frames) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> frame(kRawFrameBytes);
    for (int i = 0; i < frames; ++i) {
        for (size_t p = 0; p < frame.size(); ++p) frame[p] = (p % 4 == 3) ? char(255) : char(80 + (40 * i) % 160);
        out.write(frame.data(), std::streamsize(frame.size()));
    }
}

void WriteRawSound(const std::string& path, int64_t samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<int16_t> sound(size_t(samples) * 2);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t((i / 2) * 37);
    out.write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size() * 2));
}

}  // namespace dvhosttest
