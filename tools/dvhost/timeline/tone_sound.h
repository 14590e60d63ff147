// The built-in timeline's sound: a 1 kHz sine at -12 dBFS on both channels, continuous across
// frames (the phase follows the absolute sample index).
#pragma once

#include "tools/dvhost/timeline/timeline_sources.h"

class ToneSound : public SoundSource {
public:
    ToneSound();
    bool Render(int64_t frame, int16_t* stereo, int32_t sampleFrames) override;
    std::string Describe() const override { return "1 kHz tone"; }

private:
    // 32000 / 1000: one period of the tone is exactly 32 samples.
    static constexpr int kPeriod = kTimelineSampleRate / 1000;
    int16_t period_[kPeriod];
};

// Silence, for a timeline whose pictures come from a file and whose sound does not.
class SilentSound : public SoundSource {
public:
    bool Render(int64_t frame, int16_t* stereo, int32_t sampleFrames) override;
    std::string Describe() const override { return "silence"; }
};
