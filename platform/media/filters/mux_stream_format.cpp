#include "platform/media/filters/mux_stream_format.h"

#include <cstring>
#include <numeric>

#include "platform/support/riff_layout.h"
#include "platform/media/filters/video_media_types.h"

namespace dvmedia {

namespace riff = dvsupport::riff;
namespace {

constexpr int64_t kUnitsPerSecond = 10000000;

bool IsNtscPeriod(REFERENCE_TIME period) { return period >= 333000 && period <= 334000; }

bool ReadVideo(const AM_MEDIA_TYPE& mt, MuxStreamFormat* out) {
    DvVideoFormat dv;
    if (!ReadDvVideoType(mt, &dv)) return false;
    MuxStreamFormat format;
    format.isVideo = true;
    AviStreamDesc& desc = format.desc;
    desc.fccType = riff::kVids;
    desc.fccHandler = riff::Fourcc('d', 'v', 's', 'd');
    FrameRateOf(dv.avgTimePerFrame, dv.frameBytes, &desc.scale, &desc.rate);
    desc.sampleSize = 0;
    BITMAPINFOHEADER bmi = dv.bmi;
    bmi.biSize = sizeof bmi;
    if (bmi.biSizeImage == 0) bmi.biSizeImage = dv.frameBytes;
    desc.format.resize(sizeof bmi);
    std::memcpy(desc.format.data(), &bmi, sizeof bmi);
    desc.frameWidth = static_cast<int16_t>(dv.width);
    desc.frameHeight = static_cast<int16_t>(dv.height);
    *out = std::move(format);
    return true;
}

bool ReadAudio(const AM_MEDIA_TYPE& mt, MuxStreamFormat* out) {
    WAVEFORMATEX wfx;
    if (!ReadPcmAudioType(mt, &wfx)) return false;
    MuxStreamFormat format;
    format.blockAlign = wfx.nBlockAlign;
    // Whole blocks of at most about a second, so one huge sample cannot outgrow a RIFF or
    // hold the other streams back by more than that.
    format.maxChunkBytes = std::max<uint32_t>(wfx.nAvgBytesPerSec / wfx.nBlockAlign, 1) * wfx.nBlockAlign;
    AviStreamDesc& desc = format.desc;
    desc.fccType = riff::kAuds;
    desc.fccHandler = 0;
    // Counted in blocks, whose rate is the byte rate over the block size (4 / 128000 for
    // 32 kHz stereo): dwLength and dwSampleSize are in blocks as well.
    desc.scale = wfx.nBlockAlign;
    desc.rate = wfx.nAvgBytesPerSec;
    desc.sampleSize = wfx.nBlockAlign;
    wfx.cbSize = 0;
    desc.format.resize(sizeof wfx);
    std::memcpy(desc.format.data(), &wfx, sizeof wfx);
    *out = std::move(format);
    return true;
}

}  // namespace

int64_t MuxStreamFormat::StartOfUnit(uint64_t units) const {
    // units x scale x 10^7 can pass 2^64; x87 long double carries 64 mantissa bits, which
    // keeps the result exact to well under one 100-ns unit for any count a file can hold.
    const long double t = static_cast<long double>(units) * desc.scale * kUnitsPerSecond / desc.rate;
    return static_cast<int64_t>(t);
}

uint32_t MuxStreamFormat::MicroSecPerFrame() const {
    return static_cast<uint32_t>((uint64_t{desc.scale} * 1000000 + desc.rate / 2) / desc.rate);
}

void FrameRateOf(REFERENCE_TIME avgTimePerFrame, uint32_t frameBytes, uint32_t* scale, uint32_t* rate) {
    if (avgTimePerFrame <= 0) {
        avgTimePerFrame = frameBytes == 144000 ? 400000 : 333667;
    }
    if (IsNtscPeriod(avgTimePerFrame)) {
        *scale = 1001;
        *rate = 30000;
        return;
    }
    const int64_t divisor = std::gcd<int64_t, int64_t>(avgTimePerFrame, kUnitsPerSecond);
    int64_t s = avgTimePerFrame / divisor;
    int64_t r = kUnitsPerSecond / divisor;
    while (s > UINT32_MAX) {   // periods beyond ~7 minutes per frame: keep the ratio, lose digits
        s /= 10;
        r = std::max<int64_t>(r / 10, 1);
    }
    *scale = static_cast<uint32_t>(s);
    *rate = static_cast<uint32_t>(r);
}

bool ReadMuxStreamFormat(const AM_MEDIA_TYPE& mt, MuxStreamFormat* out) {
    return ReadVideo(mt, out) || ReadAudio(mt, out);
}

}  // namespace dvmedia
