#include "platform/media/avi/avi_stream_check.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/support/riff_layout.h"

namespace dvmedia {

namespace riff = dvsupport::riff;
namespace {

template <class Record>
Record ReadPrefix(const std::vector<uint8_t>& format) {
    Record record{};
    std::memcpy(&record, format.data(), format.size() < sizeof record ? format.size() : sizeof record);
    return record;
}

bool IsVideoDescSane(const AviStreamDesc& desc) {
    if (desc.format.size() < sizeof(riff::BitmapInfoHeader)) return false;
    const auto bih = ReadPrefix<riff::BitmapInfoHeader>(desc.format);
    if (bih.size < sizeof bih || bih.size > desc.format.size()) return false;
    if (desc.frameWidth <= 0 || desc.frameHeight <= 0) return false;
    // Bottom-up bitmaps give a positive height, top-down ones a negative one.
    if (bih.width != desc.frameWidth || std::abs(bih.height) != desc.frameHeight) return false;
    return desc.sampleSize == 0;   // every video chunk is one frame
}

bool IsAudioDescSane(const AviStreamDesc& desc) {
    if (desc.format.size() < riff::kPcmWaveFormatBytes) return false;
    const auto wfx = ReadPrefix<riff::WaveFormatEx>(desc.format);
    if (wfx.channels == 0 || wfx.samplesPerSec == 0 || wfx.blockAlign == 0) return false;
    if (desc.frameWidth != 0 || desc.frameHeight != 0) return false;
    // PCM is counted in sample frames, so its chunks are measured in whole blocks.
    if (wfx.formatTag == riff::kWaveFormatPcm) return desc.sampleSize == wfx.blockAlign;
    return desc.sampleSize == 0 || desc.sampleSize == wfx.blockAlign;
}

bool IsStreamDescSane(const AviStreamDesc& desc) {
    if (desc.scale == 0 || desc.rate == 0) return false;
    if (desc.format.empty() || desc.format.size() > kAviMaxFormatBytes) return false;
    if (desc.fccType == riff::kVids) return IsVideoDescSane(desc);
    if (desc.fccType == riff::kAuds) return IsAudioDescSane(desc);
    return false;
}

}  // namespace

int CheckAviStreams(const std::vector<AviStreamDesc>& streams, uint32_t microSecPerFrame) {
    if (streams.empty() || streams.size() > kAviMaxStreams) return -EINVAL;
    if (microSecPerFrame == 0) return -EINVAL;
    for (const AviStreamDesc& desc : streams) {
        if (!IsStreamDescSane(desc)) return -EINVAL;
    }
    return 0;
}

int CheckAviConfig(const AviWriterConfig& config) {
    if (config.maxRiffs == 0 || config.maxRiffs > kAviMaxRiffs) return -EINVAL;
    if (config.riffLimit > kAviMaxRiffLimit) return -EINVAL;
    return 0;   // the lower bound depends on the header size; Begin checks it
}

}  // namespace dvmedia
