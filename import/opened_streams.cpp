/*
 * Puts two questions to a freshly opened multimedia stream: is its picture NTSC DV, and can its
 * sound be had as 16-bit stereo PCM. CreateFileRecord asks about the picture first, because
 * whether a picture was reported helps decide if missing sound refuses the file. Both checks let a
 * silent stream pass unless sound is required, and the interfaces they fetch are held in ComPtr,
 * so every early return releases them.
 */
#include "import/opened_streams.h"

#include "common/com_ptr.h"
#include "common/dv_facts.h"
#include "host/importer_selectors.h"

namespace {

constexpr STREAM_TIME kNtscFramePeriod = 333667;
constexpr STREAM_TIME kFramePeriodSlack = 100;

}  // namespace

// Both bounds are exclusive: 333568 to 333766 pass, while 400000 fails.
bool IsNtscFramePeriod(STREAM_TIME period) {
    return period > kNtscFramePeriod - kFramePeriodSlack && period < kNtscFramePeriod + kFramePeriodSlack;
}

// Block alignment 4 is two channels of two bytes each. The rate need only be above 0, as it stays
// the file's own.
bool IsHostSoundFormat(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == 2 && format.wBitsPerSample == 16 &&
           format.nBlockAlign == 4 && format.nSamplesPerSec > 0;
}

int32_t CheckOpenedPicture(IAMMultiMediaStream* stream, bool* reported) {
    *reported = false;
    ComPtr<IMediaStream> media;
    if (FAILED(stream->GetMediaStream(MSPID_PrimaryVideo, media.Put())) || !media) return host::kImportServed;
    ComPtr<IDirectDrawMediaStream> video;
    if (FAILED(media.QueryInto(IID_IDirectDrawMediaStream, &video)) || !video) return host::kImportServed;
    DDSURFACEDESC format = {};
    format.dwSize = sizeof format;
    // Without both size flags the picture counts as unreported, but the frame period below is
    // still tested.
    if (SUCCEEDED(video->GetFormat(&format, nullptr, nullptr, nullptr)) && (format.dwFlags & DDSD_WIDTH) &&
        (format.dwFlags & DDSD_HEIGHT)) {
        *reported = true;
        if (LONG(format.dwWidth) != dv::kNtsc.width || LONG(format.dwHeight) != dv::kNtsc.height)
            return host::kImportNotDv;
    }
    STREAM_TIME period = 0;
    // A failed call or a period of 0 tells nothing about the file and so passes; only a positive
    // period outside the range refuses it.
    if (SUCCEEDED(video->GetTimePerFrame(&period)) && period > 0 && !IsNtscFramePeriod(period))
        return host::kImportNotDv;
    return host::kImportServed;
}

int32_t SettleOpenedSound(IAMMultiMediaStream* stream, bool required, int32_t* bytesPerSecond) {
    *bytesPerSecond = 0;
    // The one answer for every failure below: a refusal when sound is required, otherwise served
    // with the rate left at 0, on which CreateFileRecord falls back to the header's rate.
    const int32_t unusable = required ? host::kImportNoUsableStream : host::kImportServed;
    ComPtr<IMediaStream> media;
    if (FAILED(stream->GetMediaStream(MSPID_PrimaryAudio, media.Put())) || !media) return unusable;
    ComPtr<IAudioMediaStream> audio;
    if (FAILED(media.QueryInto(IID_IAudioMediaStream, &audio)) || !audio) return unusable;
    WAVEFORMATEX format = {};
    if (FAILED(audio->GetFormat(&format)) || format.nSamplesPerSec == 0) return unusable;
    if (!IsHostSoundFormat(format)) {
        // The host reads 16-bit stereo: the stream's converter turns other sound into it, at the
        // file's own rate, or the sound can't be given.
        WAVEFORMATEX wanted = {};
        wanted.wFormatTag = WAVE_FORMAT_PCM;
        wanted.nChannels = 2;
        wanted.nSamplesPerSec = format.nSamplesPerSec;
        wanted.wBitsPerSample = 16;
        wanted.nBlockAlign = 4;
        wanted.nAvgBytesPerSec = format.nSamplesPerSec * 4;
        if (FAILED(audio->SetFormat(&wanted))) return unusable;
        // The format is read back because the rate below is computed from what the stream now
        // holds, not from what was asked.
        if (FAILED(audio->GetFormat(&format)) || !IsHostSoundFormat(format)) return unusable;
    }
    // Keeps the product within 32 bits: the highest rate let through, 536870911, gives 2147483644.
    // A usual 48000 gives 192000.
    if (format.nSamplesPerSec > DWORD(INT32_MAX / 4)) return unusable;
    *bytesPerSecond = int32_t(format.nSamplesPerSec * 4);
    return host::kImportServed;
}
