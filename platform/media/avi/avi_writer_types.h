// What the AVI writer is told about its output and its streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dvmedia {

// Writes `size` bytes at `offset` of the output file. Returns 0 (or any non-negative value) on
// success, a negative errno-style value on failure. The writer calls it from the thread that
// calls the writer, mostly at increasing offsets, and at earlier offsets to rewrite headers.
using PositionedWrite = std::function<int(uint64_t offset, const void* data, size_t size)>;

struct AviStreamDesc {
    uint32_t fccType = 0;        // 'vids' or 'auds' (FOURCC as stored in the file, little-endian bytes)
    uint32_t fccHandler = 0;     // 'dvsd' for DV video, 0 for PCM
    uint32_t scale = 0, rate = 0;  // strh dwScale/dwRate: 1001/30000 for NTSC video, 1/32000 for 32 kHz PCM
    uint32_t sampleSize = 0;     // strh dwSampleSize: 0 for video (one chunk per frame), nBlockAlign for PCM
    std::vector<uint8_t> format;  // strf contents verbatim: BITMAPINFOHEADER (40 bytes) or WAVEFORMATEX (18 bytes)
    int16_t frameWidth = 0, frameHeight = 0;  // rcFrame for video, 0 for audio
};

struct AviWriterConfig {
    uint64_t riffLimit = 1ull << 30;  // bytes per RIFF before switching to OpenDML AVIX extension RIFFs
    uint32_t maxRiffs = 256;          // super index capacity reserved in the header per stream
};

}  // namespace dvmedia
