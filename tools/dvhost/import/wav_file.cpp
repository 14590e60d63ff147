#include "tools/dvhost/import/wav_file.h"

#include <algorithm>
#include <cstring>

#include "common/dv_facts.h"

namespace {

void Put16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
    Put16(at, uint16_t(v));
    Put16(at + 2, uint16_t(v >> 16));
}

constexpr int64_t kHeaderBytes = 44;
// The RIFF size field is 32 bits: past it the sizes say "as long as the data goes".
constexpr int64_t kLargestData = int64_t(UINT32_MAX) - kHeaderBytes;

uint32_t RiffSizes(int64_t dataBytes, uint32_t* riffBytes) {
    const int64_t data = std::min(dataBytes, kLargestData);
    *riffBytes = uint32_t(data + kHeaderBytes - 8);
    return uint32_t(data);
}

}  // namespace

bool WavFile::Create(const std::string& path, int32_t sampleRate, int64_t expectedDataBytes) {
    sampleRate_ = sampleRate;
    if (!output_.Open(path)) return false;
    uint8_t h[kHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);  // PCM
    Put16(h + 22, 2);  // channels
    Put32(h + 24, uint32_t(sampleRate));
    Put32(h + 28, uint32_t(sampleRate) * dv::kAudioBlockAlign);
    Put16(h + 32, uint16_t(dv::kAudioBlockAlign));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    // A file's sizes start at none and are set by Finish; a pipe's are the whole promise.
    uint32_t riff = 0;
    const uint32_t data = RiffSizes(output_.Seekable() ? 0 : expectedDataBytes, &riff);
    Put32(h + 4, riff);
    Put32(h + 40, data);
    headerWhole_ = output_.Write(h, sizeof h);
    return headerWhole_;
}

bool WavFile::Append(const uint8_t* bytes, size_t count) { return output_.Write(bytes, count); }

int64_t WavFile::DataBytes() const {
    if (!headerWhole_) return 0;
    const int64_t data = output_.Bytes() - kHeaderBytes;
    return data - data % dv::kAudioBlockAlign;
}

bool WavFile::Finish() {
    if (headerWhole_ && output_.Seekable()) {
        // What the file holds, in whole sample frames: a frame cut in two by a full disk is
        // dropped so that the sizes and the bytes agree.
        const int64_t data = DataBytes();
        if (output_.Bytes() != kHeaderBytes + data) output_.Truncate(kHeaderBytes + data);
        uint32_t riff = 0;
        uint8_t size[4];
        const uint32_t dataSize = RiffSizes(data, &riff);
        Put32(size, riff);
        output_.WriteAt(size, 4, 4);
        Put32(size, dataSize);
        output_.WriteAt(size, 4, 40);
    }
    output_.Close();
    return output_.Ok();
}
