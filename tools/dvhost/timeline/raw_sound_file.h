// Sound from raw 16-bit little-endian stereo samples at 32000 Hz, in a file or a stream.
// Past the end of the input it is silence when the user asked for padding; otherwise a stream
// that ends is reported as ended.
#pragma once

#include "tools/dvhost/timeline/raw_file_reader.h"
#include "tools/dvhost/timeline/timeline_sources.h"

class RawSoundFile : public SoundSource {
public:
    bool Open(const std::string& path, bool pad, std::string* error) {
        pad_ = pad;
        return reader_.Open(path, error);
    }
    // As RawPictureFile::SetPad.
    void SetPad(bool pad) { pad_ = pad; }
    bool Render(int64_t frame, int16_t* stereo, int32_t sampleFrames) override;
    std::string Describe() const override { return "raw s16le stereo from " + reader_.Path(); }
    std::string Error() const override { return error_; }
    int64_t SampleCount() const override {
        return reader_.Seekable() ? reader_.Size() / dv::kAudioBlockAlign : kUnknownLength;
    }
    bool Ended() const override { return ended_; }
    // As RawPictureFile::HasFrameAt, for the sound of frame `frame`.
    int HasSoundAt(int64_t frame) {
        return reader_.HasBytesAt(dv::AudioSamplesBefore(frame, kTimelineSampleRate) * dv::kAudioBlockAlign);
    }
    const std::string& ReadError() const { return reader_.Error(); }

private:
    RawFileReader reader_;
    bool pad_ = false;
    bool ended_ = false;
    std::string error_;
};
