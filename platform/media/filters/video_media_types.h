// Reading and building the media types the media filters negotiate: uncompressed RGB video
// (FORMAT_VideoInfo), DV video ("dvsd", FORMAT_VideoInfo) and PCM sound (FORMAT_WaveFormatEx).
// Readers check every field they rely on, so a malformed type from a peer is refused, never
// trusted.
#pragma once

#include <cstdint>
#include <vector>

#include "dshow.h"
#include "platform/media/filters/rgb_image.h"

namespace dvmedia {

struct RgbVideoFormat {
    RgbKind kind = RgbKind::Rgb24;
    int width = 0;
    int height = 0;          // picture lines, positive
    bool bottomUp = true;    // positive biHeight
    REFERENCE_TIME avgTimePerFrame = 0;

    int64_t Stride() const { return DibStride(width, kind); }
    int64_t ImageBytes() const { return Stride() * height; }
};

// The largest picture side the filters take; far above any video they meet, and small
// enough that no size computed from it overflows.
inline constexpr int kMaxPictureSide = 16384;

const GUID& SubtypeOf(RgbKind kind);

// True for MEDIATYPE_Video, an RGB24/RGB32/RGB555/RGB565 subtype whose BITMAPINFOHEADER
// agrees with it (bit count, compression), FORMAT_VideoInfo with a whole VIDEOINFOHEADER,
// and a picture size within kMaxPictureSide.
bool ReadRgbVideoType(const AM_MEDIA_TYPE& mt, RgbVideoFormat* out);

// The format block (VIDEOINFOHEADER, plus the three colour masks for RGB565) and the fixed
// sample size of `format`.
std::vector<uint8_t> MakeRgbVideoInfo(const RgbVideoFormat& format);

struct DvVideoFormat {
    int width = 0, height = 0;
    uint32_t frameBytes = 0;
    REFERENCE_TIME avgTimePerFrame = 0;
    BITMAPINFOHEADER bmi{};
};

// True for MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo whose biCompression is
// 'dvsd', with the 525/60 (720 x 480, 120000-byte) or 625/50 (720 x 576, 144000) frame.
bool ReadDvVideoType(const AM_MEDIA_TYPE& mt, DvVideoFormat* out);

// The VIDEOINFOHEADER of the NTSC DV stream the encoder produces.
VIDEOINFOHEADER MakeNtscDvVideoInfo();

// True for MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx with a consistent PCM
// WAVEFORMATEX (block align = channels x bytes per sample, byte rate = rate x block align).
bool ReadPcmAudioType(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* out);

}  // namespace dvmedia
