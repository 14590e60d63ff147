#include "platform/amstream/av_file.h"

#include <dshow.h>

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace dvamstream {
namespace {

// FFmpeg's diagnostics are the platform's own: they go to the debug output, as the platform's
// other diagnostics do, never to the host's standard error.
void ForwardToDebugOutput(void* context, int level, const char* format, va_list args) {
    if (level > av_log_get_level()) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
    OutputDebugStringA(line);
}

// The largest block FFmpeg may take at once. The demuxer allocates a header chunk's whole
// claimed size before reading it (an INFO tag, a format's extra data), so a chunk that claims
// gigabytes a file does not hold would cost that much memory, zeroed, before the read comes up
// short. Nothing a DV file holds comes near: a frame is 288,000 bytes at most, and the index of
// a day of DV fits. A larger request fails, and the demuxer goes on without that chunk.
constexpr size_t kLargestBlock = size_t(128) << 20;

}  // namespace

HRESULT OpenAviDemuxer(const std::string& path, AvFormatPtr* out) {
    static std::once_flag setUp;
    std::call_once(setUp, [] {
        av_log_set_callback(ForwardToDebugOutput);
        av_max_alloc(kLargestBlock);
    });
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return VFW_E_NOT_FOUND;
    if (!S_ISREG(info.st_mode)) return VFW_E_INVALID_FILE_FORMAT;
    const AVInputFormat* avi = av_find_input_format("avi");
    if (!avi) return E_FAIL;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), avi, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
    AvFormatPtr owned(context);
    if (avformat_find_stream_info(context, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
    *out = std::move(owned);
    return S_OK;
}

HRESULT OpenDvVideoDemuxer(const std::string& path, AvFormatPtr* out, int* stream) {
    AvFormatPtr format;
    const HRESULT hr = OpenAviDemuxer(path, &format);
    if (FAILED(hr)) return hr;
    const int video = FindStream(format.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_DVVIDEO);
    if (video < 0) return VFW_E_UNSUPPORTED_STREAM;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != video) format->streams[i]->discard = AVDISCARD_ALL;
    }
    *out = std::move(format);
    *stream = video;
    return S_OK;
}

bool ReadsOnTo(int64_t next, int64_t k) {
    constexpr int64_t kReadOnRatherThanSeek = 16;
    return next >= 0 && k >= next && k - next <= kReadOnRatherThanSeek;
}

HRESULT SeekToFrame(AVFormatContext* format, int stream, int64_t k) {
    if (av_seek_frame(format, stream, k, AVSEEK_FLAG_BACKWARD) >= 0) return S_OK;
    return av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD) >= 0 ? S_OK : E_FAIL;
}

int FindStream(const AVFormatContext* context, AVMediaType type, AVCodecID codec) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* par = context->streams[i]->codecpar;
        if (par->codec_type == type && par->codec_id == codec) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace dvamstream
