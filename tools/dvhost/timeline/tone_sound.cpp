#include "tools/dvhost/timeline/tone_sound.h"

#include <cmath>
#include <cstring>

ToneSound::ToneSound() {
    const double amplitude = 32767.0 / 4.0;  // -12 dBFS
    for (int i = 0; i < kPeriod; ++i) {
        period_[i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * i / kPeriod)));
    }
}

bool ToneSound::Render(int64_t frame, int16_t* stereo, int32_t sampleFrames) {
    int64_t n = dv::AudioSamplesBefore(frame, kTimelineSampleRate);
    int phase = int(((n % kPeriod) + kPeriod) % kPeriod);
    for (int32_t i = 0; i < sampleFrames; ++i) {
        stereo[2 * i] = period_[phase];
        stereo[2 * i + 1] = period_[phase];
        if (++phase == kPeriod) phase = 0;
    }
    return true;
}

bool SilentSound::Render(int64_t, int16_t* stereo, int32_t sampleFrames) {
    std::memset(stereo, 0, size_t(sampleFrames) * 4);
    return true;
}
