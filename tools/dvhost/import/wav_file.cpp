#include "tools/dvhost/import/wav_file.h"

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

constexpr size_t kHeaderBytes = 44;

}  // namespace

WavFile::~WavFile() {
    if (file_) std::fclose(file_);
}

bool WavFile::Create(const std::string& path, int32_t sampleRate) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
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
    ok_ = std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    return ok_;
}

bool WavFile::Append(const uint8_t* bytes, size_t count) {
    if (!file_) return false;
    if (std::fwrite(bytes, 1, count, file_) != count) ok_ = false;
    dataBytes_ += uint32_t(count);
    return ok_;
}

bool WavFile::Finish() {
    if (!file_) return false;
    uint8_t size[4];
    Put32(size, dataBytes_ + uint32_t(kHeaderBytes) - 8);
    ok_ = ok_ && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    Put32(size, dataBytes_);
    ok_ = ok_ && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    ok_ = (std::fclose(file_) == 0) && ok_;
    file_ = nullptr;
    return ok_;
}
