#include "import/file_probe.h"

#include <cstdint>
#include <cstring>

#include "common/dv_facts.h"
#include "host/importer_records.h"
#include "host/importer_selectors.h"
#include "import/module_values.h"

static_assert(sizeof(AVIFILEINFOA) == 108);
static_assert(sizeof(AVISTREAMINFOA) == 140);

namespace {

// The AVIFile library between AVIFileInit and AVIFileExit, and the file opened on it.
class AviFileSession {
public:
    AviFileSession() { AVIFileInit(); }
    ~AviFileSession() {
        if (file_) AVIFileRelease(file_);
        AVIFileExit();
    }
    AviFileSession(const AviFileSession&) = delete;
    AviFileSession& operator=(const AviFileSession&) = delete;

    bool Open(const char* path) { return AVIFileOpenA(&file_, path, 0, nullptr) == 0 && file_; }
    PAVIFILE File() const { return file_; }

private:
    PAVIFILE file_ = nullptr;
};

class AviStream {
public:
    AviStream() = default;
    ~AviStream() { Release(); }
    AviStream(const AviStream&) = delete;
    AviStream& operator=(const AviStream&) = delete;

    // The file's first stream of `type` (0: of any type).
    bool Open(const char* path, DWORD type) {
        Release();
        return AVIStreamOpenFromFileA(&stream_, path, type, 0, 0, nullptr) == 0 && stream_;
    }
    bool Info(AVISTREAMINFOA* info) const {
        std::memset(info, 0, sizeof *info);
        return AVIStreamInfoA(stream_, info, sizeof *info) == 0;
    }
    void Release() {
        if (stream_) AVIStreamRelease(stream_);
        stream_ = nullptr;
    }

private:
    PAVISTREAM stream_ = nullptr;
};

// The handler must be the four bytes "dvsd" as stored, lower case.
bool IsDvsd(const AVISTREAMINFOA& info) { return info.fccHandler == dv::kFourccDvsd; }

}  // namespace

int32_t AudioBytesPerSecondOf(uint32_t rate, uint32_t scale, uint32_t sampleSize) {
    if (rate == 0 || scale == 0 || sampleSize == 0) return 0;
    const uint64_t bps = uint64_t(rate) * sampleSize / scale;
    return bps <= uint64_t(INT32_MAX) ? int32_t(bps) : 0;
}

int32_t ProbeDvFile(const char* path, FileFacts* facts) {
    AviFileSession session;
    if (!session.Open(path)) return host::kImportNotDv;
    AVIFILEINFOA fileInfo;
    std::memset(&fileInfo, 0, sizeof fileInfo);
    AVIFileInfoA(session.File(), &fileInfo, sizeof fileInfo);

    AviStream video;
    bool separateVideo = video.Open(path, streamtypeVIDEO);
    if (!separateVideo && !video.Open(path, 0)) return host::kImportNoUsableStream;
    AVISTREAMINFOA info;
    if (!video.Info(&info) || !IsDvsd(info)) return host::kImportNotDv;
    video.Release();

    g_sourceWidth = dv::kNtsc.width;
    g_sourceHeight = dv::kNtsc.height;
    // The length the AVIFile library gives is bounded by the file's index; a count beyond what
    // the 32-bit duration holds is not a file's.
    const uint32_t maxFrames = uint32_t(INT32_MAX / host::kImportUnitsPerFrame);
    const uint32_t frames = fileInfo.dwLength < maxFrames ? fileInfo.dwLength : maxFrames;
    g_durationUnits = int32_t(frames) * host::kImportUnitsPerFrame;
    g_audioBytesPerSecond = dv::kAudioBytesPerSecond32k;

    facts->sourceWidth = g_sourceWidth;
    facts->sourceHeight = g_sourceHeight;
    facts->audioBytesPerSecond = g_audioBytesPerSecond;
    facts->interleaved = !separateVideo;
    if (!separateVideo) return host::kImportServed;

    AviStream audio;
    if (!audio.Open(path, streamtypeAUDIO)) return host::kImportNoUsableStream;
    AVISTREAMINFOA audioInfo;
    if (!audio.Info(&audioInfo)) return host::kImportNotDv;
    // A header that does not give the rate (no sample size) leaves it to the opened stream's
    // format, as for an interleaved file.
    const int32_t bps = AudioBytesPerSecondOf(audioInfo.dwRate, audioInfo.dwScale, audioInfo.dwSampleSize);
    if (bps > 0) g_audioBytesPerSecond = bps;
    facts->audioBytesPerSecond = bps;
    return host::kImportServed;
}
