// Sound from a file of raw 16-bit little-endian stereo samples at 32000 Hz; silence past its
// end.
#pragma once

#include "raw_file_reader.h"
#include "timeline_sources.h"

class RawSoundFile : public SoundSource {
public:
    bool Open(const std::string& path, std::string* error) { return reader_.Open(path, error); }
    bool Render(int64_t frame, int16_t* stereo, int32_t sampleFrames) override;
    std::string Describe() const override { return "raw s16le stereo from " + reader_.Path(); }
    std::string Error() const override { return error_; }

private:
    RawFileReader reader_;
    std::string error_;
};
