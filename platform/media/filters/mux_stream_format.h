// What the AVI multiplexer derives from an input's media type: the stream's AVI description
// and the clock that places its chunks in time for interleaving.
#pragma once

#include <cstdint>

#include "dshow.h"
#include "platform/media/avi/avi_writer_types.h"

namespace dvmedia {

struct MuxStreamFormat {
    bool isVideo = false;
    AviStreamDesc desc;
    uint32_t blockAlign = 0;   // sound: bytes per sample frame; video: 0
    uint32_t maxChunkBytes = 0;   // sound is cut into chunks of at most this many bytes

    // Start of the chunk after `units` samples (video frames or sound sample frames) in
    // 100-ns units, by the stream's own scale and rate: the position a player gives it.
    int64_t StartOfUnit(uint64_t units) const;
    // Length of one video frame in microseconds (the avih period).
    uint32_t MicroSecPerFrame() const;
};

// Reads DV video (dvsd, VideoInfo) or PCM sound (WaveFormatEx). False for anything else.
bool ReadMuxStreamFormat(const AM_MEDIA_TYPE& mt, MuxStreamFormat* out);

// The scale / rate pair for a frame period of `avgTimePerFrame` (100-ns units): NTSC's
// 1001/30000 for the periods DirectShow filters round it to, 1/25 for PAL, else the period
// itself over 10^7 in lowest terms.
void FrameRateOf(REFERENCE_TIME avgTimePerFrame, uint32_t frameBytes, uint32_t* scale, uint32_t* rate);

}  // namespace dvmedia
