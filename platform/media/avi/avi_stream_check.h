// Checks of what AviWriter::Begin is given, before anything reaches the file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/avi/avi_writer_types.h"

namespace dvmedia {

// Chunk ids hold the stream number as two decimal digits.
inline constexpr size_t kAviMaxStreams = 100;
// 16384 RIFFs of 1 GiB each is 16 TiB; the reserved super indexes stay at 256 KiB a stream.
inline constexpr uint32_t kAviMaxRiffs = 16384;
// A RIFF's size field is 32 bits; keep the RIFF an even number of bytes below 4 GiB.
inline constexpr uint64_t kAviMaxRiffLimit = 0xFFFFFFFEull;
// Room for a BITMAPINFOHEADER with a 256-entry palette, or any WAVEFORMATEX extension.
inline constexpr size_t kAviMaxFormatBytes = 4096;

// 0, or -EINVAL when a descriptor or the frame period cannot describe a sensible stream.
int CheckAviStreams(const std::vector<AviStreamDesc>& streams, uint32_t microSecPerFrame);
// 0, or -EINVAL for a RIFF limit or super index capacity out of range.
int CheckAviConfig(const AviWriterConfig& config);

}  // namespace dvmedia
