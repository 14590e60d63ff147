// A WAV file of 16-bit stereo PCM written as the sound arrives: the header's sizes are filled
// in when the file is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class WavFile {
public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    bool Create(const std::string& path, int32_t sampleRate);
    bool Append(const uint8_t* bytes, size_t count);
    // Writes the sizes and closes; false when any write failed.
    bool Finish();

private:
    FILE* file_ = nullptr;
    uint32_t dataBytes_ = 0;
    bool ok_ = true;
};
