#include "platform/media/filters/video_media_types.h"

#include <cstring>

#include "common/dv_facts.h"

namespace dvmedia {
namespace {

constexpr DWORD kRgb565Masks[3] = {0xF800, 0x07E0, 0x001F};

bool HasVideoInfo(const AM_MEDIA_TYPE& mt) {
    return mt.formattype == FORMAT_VideoInfo && mt.pbFormat != nullptr &&
           mt.cbFormat >= sizeof(VIDEOINFOHEADER);
}

const VIDEOINFOHEADER& VideoInfoOf(const AM_MEDIA_TYPE& mt) {
    return *reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

bool KindFromSubtype(const GUID& subtype, RgbKind* kind) {
    if (subtype == MEDIASUBTYPE_RGB24) *kind = RgbKind::Rgb24;
    else if (subtype == MEDIASUBTYPE_RGB32) *kind = RgbKind::Rgb32;
    else if (subtype == MEDIASUBTYPE_RGB555) *kind = RgbKind::Rgb555;
    else if (subtype == MEDIASUBTYPE_RGB565) *kind = RgbKind::Rgb565;
    else return false;
    return true;
}

bool CompressionFits(RgbKind kind, DWORD compression) {
    // RGB565 needs its masks to tell it from the 555 default; BI_RGB is tolerated for it
    // because the subtype already says which layout it is.
    if (kind == RgbKind::Rgb565) return compression == BI_BITFIELDS || compression == BI_RGB;
    return compression == BI_RGB;
}

bool SizeFits(LONG width, LONG height) {
    return width > 0 && width <= kMaxPictureSide && height != 0 && height >= -kMaxPictureSide &&
           height <= kMaxPictureSide;
}

}  // namespace

const GUID& SubtypeOf(RgbKind kind) {
    switch (kind) {
    case RgbKind::Rgb24: return MEDIASUBTYPE_RGB24;
    case RgbKind::Rgb32: return MEDIASUBTYPE_RGB32;
    case RgbKind::Rgb555: return MEDIASUBTYPE_RGB555;
    case RgbKind::Rgb565: return MEDIASUBTYPE_RGB565;
    }
    return MEDIASUBTYPE_RGB24;
}

bool ReadRgbVideoType(const AM_MEDIA_TYPE& mt, RgbVideoFormat* out) {
    RgbKind kind;
    if (mt.majortype != MEDIATYPE_Video || !KindFromSubtype(mt.subtype, &kind)) return false;
    if (!HasVideoInfo(mt)) return false;
    const VIDEOINFOHEADER& vih = VideoInfoOf(mt);
    const BITMAPINFOHEADER& bmi = vih.bmiHeader;
    if (bmi.biBitCount != BitsPerPixel(kind) || !CompressionFits(kind, bmi.biCompression)) return false;
    if (!SizeFits(bmi.biWidth, bmi.biHeight)) return false;
    RgbVideoFormat format;
    format.kind = kind;
    format.width = bmi.biWidth;
    format.height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    format.bottomUp = bmi.biHeight > 0;
    format.avgTimePerFrame = vih.AvgTimePerFrame;
    *out = format;
    return true;
}

std::vector<uint8_t> MakeRgbVideoInfo(const RgbVideoFormat& format) {
    const bool masks = format.kind == RgbKind::Rgb565;
    std::vector<uint8_t> block(sizeof(VIDEOINFOHEADER) + (masks ? sizeof kRgb565Masks : 0));
    VIDEOINFOHEADER vih{};
    vih.rcSource = {0, 0, format.width, format.height};
    vih.rcTarget = vih.rcSource;
    vih.AvgTimePerFrame = format.avgTimePerFrame;
    if (format.avgTimePerFrame > 0) {
        vih.dwBitRate = static_cast<DWORD>(format.ImageBytes() * 8 * 10000000 / format.avgTimePerFrame);
    }
    BITMAPINFOHEADER& bmi = vih.bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = format.width;
    bmi.biHeight = format.bottomUp ? format.height : -format.height;
    bmi.biPlanes = 1;
    bmi.biBitCount = static_cast<WORD>(BitsPerPixel(format.kind));
    bmi.biCompression = masks ? BI_BITFIELDS : BI_RGB;
    bmi.biSizeImage = static_cast<DWORD>(format.ImageBytes());
    std::memcpy(block.data(), &vih, sizeof vih);
    if (masks) std::memcpy(block.data() + sizeof vih, kRgb565Masks, sizeof kRgb565Masks);
    return block;
}

bool ReadDvVideoType(const AM_MEDIA_TYPE& mt, DvVideoFormat* out) {
    if (mt.majortype != MEDIATYPE_Video || mt.subtype != MEDIASUBTYPE_dvsd) return false;
    if (!HasVideoInfo(mt)) return false;
    const VIDEOINFOHEADER& vih = VideoInfoOf(mt);
    const BITMAPINFOHEADER& bmi = vih.bmiHeader;
    if (bmi.biCompression != MAKEFOURCC('d', 'v', 's', 'd')) return false;
    const LONG height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    DvVideoFormat format;
    if (bmi.biWidth == 720 && height == 480) format.frameBytes = 120000;
    else if (bmi.biWidth == 720 && height == 576) format.frameBytes = 144000;
    else return false;
    format.width = bmi.biWidth;
    format.height = height;
    format.avgTimePerFrame = vih.AvgTimePerFrame;
    format.bmi = bmi;
    *out = format;
    return true;
}

VIDEOINFOHEADER MakeNtscDvVideoInfo() {
    const dv::SystemFacts& ntsc = dv::kNtsc;
    VIDEOINFOHEADER vih{};
    vih.rcSource = {0, 0, ntsc.width, ntsc.height};
    vih.rcTarget = vih.rcSource;
    // 120000 bytes x 8 bits, 30000/1001 times a second.
    vih.dwBitRate = static_cast<DWORD>(int64_t{ntsc.bytesPerFrame} * 8 * ntsc.frameRateNum /
                                       ntsc.frameRateDen);
    vih.AvgTimePerFrame = ntsc.avgTimePerFrame;
    BITMAPINFOHEADER& bmi = vih.bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = ntsc.width;
    bmi.biHeight = ntsc.height;
    bmi.biPlanes = 1;
    bmi.biBitCount = 24;
    bmi.biCompression = MAKEFOURCC('d', 'v', 's', 'd');
    bmi.biSizeImage = static_cast<DWORD>(ntsc.bytesPerFrame);
    return vih;
}

bool ReadPcmAudioType(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* out) {
    if (mt.majortype != MEDIATYPE_Audio || mt.subtype != MEDIASUBTYPE_PCM) return false;
    // A PCMWAVEFORMAT (16 bytes) has no cbSize; nothing past it is needed.
    constexpr ULONG kPcmFormatBytes = 16;
    if (mt.formattype != FORMAT_WaveFormatEx || mt.pbFormat == nullptr || mt.cbFormat < kPcmFormatBytes) {
        return false;
    }
    WAVEFORMATEX wfx{};
    std::memcpy(&wfx, mt.pbFormat, kPcmFormatBytes);
    wfx.cbSize = 0;
    if (wfx.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (wfx.nChannels == 0 || wfx.nSamplesPerSec == 0) return false;
    if (wfx.wBitsPerSample == 0 || wfx.wBitsPerSample % 8 != 0 || wfx.wBitsPerSample > 32) return false;
    if (wfx.nBlockAlign != wfx.nChannels * (wfx.wBitsPerSample / 8)) return false;
    if (wfx.nAvgBytesPerSec != wfx.nSamplesPerSec * wfx.nBlockAlign) return false;
    *out = wfx;
    return true;
}

}  // namespace dvmedia
