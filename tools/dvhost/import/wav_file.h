// A WAV file of 16-bit stereo PCM written as the sound arrives. In a file the header's sizes
// are set when it is finished to the sound it really holds, whole sample frames only, also
// when a full disk cut it short; on a pipe, where nothing can be set afterwards, the header
// carries the length the caller expects.
#pragma once

#include <cstdint>
#include <string>

#include "tools/dvhost/import/output_stream.h"

class WavFile {
public:
    WavFile() = default;
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // `path` "-" is standard output. False with Failure() set when nothing can be written.
    bool Create(const std::string& path, int32_t sampleRate, int64_t expectedDataBytes);
    bool Append(const uint8_t* bytes, size_t count);
    // Sets the sizes and closes; false when any write failed.
    bool Finish();

    // Bytes of sound the output holds (after Finish: as its header says).
    int64_t DataBytes() const;
    std::string Failure() const { return output_.Failure(); }

private:
    OutputStream output_;
    int32_t sampleRate_ = 0;
    bool headerWhole_ = false;
};
