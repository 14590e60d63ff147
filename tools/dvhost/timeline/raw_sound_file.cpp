#include "tools/dvhost/timeline/raw_sound_file.h"

#include <cstring>

bool RawSoundFile::Render(int64_t frame, int16_t* stereo, int32_t sampleFrames) {
    const size_t bytes = size_t(sampleFrames) * dv::kAudioBlockAlign;
    const int64_t offset = dv::AudioSamplesBefore(frame, kTimelineSampleRate) * dv::kAudioBlockAlign;
    int64_t got = 0;
    if (offset >= 0 && (!reader_.Seekable() || offset < reader_.Size())) {
        got = reader_.ReadAt(offset, stereo, bytes);
        if (got < 0) {
            error_ = "cannot read the sound of frame " + std::to_string(frame) + ": " + reader_.Error();
            return false;
        }
    }
    if (size_t(got) < bytes && !pad_) {
        ended_ = true;
        error_ = reader_.Path() + " ended within the sound of frame " + std::to_string(frame);
        return false;
    }
    std::memset(reinterpret_cast<uint8_t*>(stereo) + got, 0, bytes - size_t(got));
    return true;
}
