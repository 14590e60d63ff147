// The primary video stream of a multimedia stream (IDirectDrawMediaStream): its samples are
// DirectDraw surfaces (24- or 32-bit RGB), into which an update draws the frame at the
// stream's position, on the caller's thread, before it returns. Thread-safe: one lock
// serialises the stream's reader.
#pragma once

#include <ddstream.h>

#include <memory>
#include <mutex>
#include <string>

#include "common/com_ptr.h"
#include "platform/amstream/media_stream_base.h"
#include "platform/amstream/sample_completion.h"
#include "platform/amstream/stream_sample_base.h"
#include "platform/amstream/video_read_ahead.h"

namespace dvamstream {

class VideoMediaStream final : public MediaStreamBase<IDirectDrawMediaStream> {
public:
    VideoMediaStream(std::shared_ptr<StreamClock> clock, ComPtr<IDirectDraw> directDraw);

    // Connects the stream to the file's DV video.
    HRESULT Connect(const std::string& path);
    bool Connected() const;
    double DurationSeconds() const;

    // Draws the next frame into `rect` of `surface`: S_OK, MS_S_ENDOFSTREAM, or an error.
    HRESULT DrawNextFrame(IDirectDrawSurface* surface, const RECT& rect, STREAM_TIME* start,
                          STREAM_TIME* end);

    // IMediaStream
    STDMETHODIMP AllocateSample(DWORD flags, IStreamSample** sample) override;

    // IDirectDrawMediaStream
    STDMETHODIMP GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette,
                           DDSURFACEDESC* desired, DWORD* flags) override;
    STDMETHODIMP SetFormat(const DDSURFACEDESC* format, IDirectDrawPalette* palette) override;
    STDMETHODIMP GetDirectDraw(IDirectDraw** directDraw) override;
    STDMETHODIMP SetDirectDraw(IDirectDraw* directDraw) override;
    STDMETHODIMP CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD flags,
                              IDirectDrawStreamSample** sample) override;
    STDMETHODIMP GetTimePerFrame(STREAM_TIME* frameTime) override;

private:
    ~VideoMediaStream() override = default;
    DDSURFACEDESC NativeFormatLocked() const;
    STREAM_TIME FrameTimeLocked(int64_t frame) const;
    HRESULT HandOverFrameLocked(IDirectDrawSurface* surface, const RECT& rect);

    mutable std::mutex lock_;
    ComPtr<IDirectDraw> directDraw_;
    std::unique_ptr<VideoReadAhead> reader_;
    int64_t nextFrame_ = 0;
    uint64_t positioning_ = 0;  // the clock's positioning count nextFrame_ follows
    int bytesPerPixel_ = 3;     // of the format SetFormat chose
};

class DirectDrawStreamSample final
    : public StreamSampleBase<IDirectDrawStreamSample, VideoMediaStream> {
public:
    DirectDrawStreamSample(ComPtr<VideoMediaStream> stream, ComPtr<IDirectDrawSurface> surface,
                           const RECT& rect);

    // IStreamSample
    STDMETHODIMP Update(DWORD flags, HANDLE event, PAPCFUNC apc, DWORD_PTR apcData) override;

    // IDirectDrawStreamSample
    STDMETHODIMP GetSurface(IDirectDrawSurface** surface, RECT* rect) override;
    STDMETHODIMP SetRect(const RECT* rect) override;

private:
    ~DirectDrawStreamSample() override = default;

    const ComPtr<IDirectDrawSurface> surface_;
    RECT rect_;  // guarded by lock_
};

}  // namespace dvamstream
