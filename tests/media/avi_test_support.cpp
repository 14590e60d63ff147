#include "tests/media/avi_test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/dv_facts.h"
#include "platform/support/riff_layout.h"

namespace dvmedia::avitest {

namespace riff = dvsupport::riff;

// 64-bit offsets whatever _FILE_OFFSET_BITS is: on i386 a plain off_t stops the file at 2 GiB.
FileSink::FileSink(const std::string& path) : fd_(open64(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644)) {}

FileSink::~FileSink() {
    if (fd_ >= 0) close(fd_);
}

PositionedWrite FileSink::Sink() const {
    const int fd = fd_;
    return [fd](uint64_t offset, const void* data, size_t size) -> int {
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (size > 0) {
            const ssize_t n = pwrite64(fd, bytes, size, static_cast<off64_t>(offset));
            if (n < 0) return -errno;
            bytes += n;
            offset += static_cast<uint64_t>(n);
            size -= static_cast<size_t>(n);
        }
        return 0;
    };
}

std::string MissingTools() {
    std::string missing;
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        if (RunCommand(std::string(tool) + " -version").exitCode != 0) missing += std::string(tool) + " ";
    }
    return missing;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<Bytes> MakeDvFrames(int count, const std::string& dir, std::string* error) {
    const std::string path = dir + "/frames.dv";
    const CommandResult run = RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v " +
        std::to_string(count) + " -pix_fmt yuv411p -c:v dvvideo -f rawvideo " + Quote(path));
    const Bytes all = ReadFileBytes(path);
    const size_t frameBytes = dv::kNtsc.bytesPerFrame;
    if (run.exitCode != 0 || all.size() != frameBytes * count) {
        *error = "ffmpeg could not make DV frames (exit " + std::to_string(run.exitCode) + "): " + run.err;
        return {};
    }
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i) {
        frames.emplace_back(all.begin() + i * frameBytes, all.begin() + (i + 1) * frameBytes);
    }
    return frames;
}

std::vector<Bytes> MakePcmBlocks(int frames, uint32_t seed) {
    std::vector<Bytes> blocks;
    uint32_t state = seed;
    for (int k = 0; k < frames; ++k) {
        Bytes block(static_cast<size_t>(dv::AudioSamplesInFrame(k, 32000)) * dv::kAudioBlockAlign);
        for (uint8_t& byte : block) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(state >> 24);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

namespace {

template <class Record>
Bytes BytesOf(const Record& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(p, p + sizeof record);
}

}  // namespace

AviStreamDesc DvVideoDesc() {
    riff::BitmapInfoHeader bih{};
    bih.size = sizeof bih;
    bih.width = dv::kNtsc.width;
    bih.height = dv::kNtsc.height;
    bih.planes = 1;
    bih.bitCount = 24;
    bih.compression = dv::kFourccDvsd;
    bih.sizeImage = dv::kNtsc.bytesPerFrame;
    AviStreamDesc desc;
    desc.fccType = riff::kVids;
    desc.fccHandler = dv::kFourccDvsd;
    desc.scale = dv::kNtsc.frameRateDen;
    desc.rate = dv::kNtsc.frameRateNum;
    desc.sampleSize = 0;
    desc.format = BytesOf(bih);
    desc.frameWidth = static_cast<int16_t>(dv::kNtsc.width);
    desc.frameHeight = static_cast<int16_t>(dv::kNtsc.height);
    return desc;
}

AviStreamDesc PcmDesc(uint32_t rate, uint16_t channels, uint16_t bitsPerSample) {
    riff::WaveFormatEx wfx{};
    wfx.formatTag = riff::kWaveFormatPcm;
    wfx.channels = channels;
    wfx.samplesPerSec = rate;
    wfx.blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    wfx.avgBytesPerSec = rate * wfx.blockAlign;
    wfx.bitsPerSample = bitsPerSample;
    AviStreamDesc desc;
    desc.fccType = riff::kAuds;
    desc.scale = wfx.blockAlign;   // as the platform's multiplexer counts sound: in blocks
    desc.rate = wfx.avgBytesPerSec;
    desc.sampleSize = wfx.blockAlign;
    desc.format = BytesOf(wfx);
    return desc;
}

}  // namespace dvmedia::avitest
