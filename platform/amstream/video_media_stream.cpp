#include "platform/amstream/video_media_stream.h"

#include <cmath>

#include "platform/ddraw/system_surface.h"

namespace dvamstream {
namespace {

// A position selects the frame whose interval holds it. The tolerance, a millionth of a
// frame, keeps a position computed in floating point at a frame's exact start in that frame.
int64_t FrameAt(double seconds, AVRational period) {
    if (!(seconds > 0)) return 0;
    return static_cast<int64_t>(std::floor(seconds * period.den / period.num + 1e-6));
}

DDSURFACEDESC RgbDescription(int width, int height, int bytesPerPixel) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = static_cast<DWORD>(8 * bytesPerPixel);
    desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
    desc.ddpfPixelFormat.dwBBitMask = 0xFF;
    return desc;
}

}  // namespace

VideoMediaStream::VideoMediaStream(std::shared_ptr<StreamClock> clock, ComPtr<IDirectDraw> directDraw)
    : MediaStreamBase(IID_IDirectDrawMediaStream, MSPID_PrimaryVideo, std::move(clock)),
      directDraw_(std::move(directDraw)) {}

HRESULT VideoMediaStream::Connect(const std::string& path) {
    std::unique_ptr<DvVideoReader> reader;
    HRESULT hr = DvVideoReader::Open(path, &reader);
    if (FAILED(hr)) return hr;
    auto readAhead = std::make_unique<VideoReadAhead>(std::move(reader));
    std::lock_guard<std::mutex> guard(lock_);
    reader_ = std::move(readAhead);
    return S_OK;
}

bool VideoMediaStream::Connected() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reader_ != nullptr;
}

double VideoMediaStream::DurationSeconds() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!reader_) return 0.0;
    return static_cast<double>(reader_->FrameCount()) * av_q2d(reader_->FramePeriod());
}

STREAM_TIME VideoMediaStream::FrameTimeLocked(int64_t frame) const {
    const AVRational period = reader_->FramePeriod();
    return av_rescale(frame, int64_t{10000000} * period.num, period.den);
}

DDSURFACEDESC VideoMediaStream::NativeFormatLocked() const {
    return RgbDescription(reader_->Width(), reader_->Height(), bytesPerPixel_);
}

// A frame drawn ahead goes into a whole surface of the platform's without a copy.
HRESULT VideoMediaStream::HandOverFrameLocked(IDirectDrawSurface* surface, const RECT& rect) {
    ComPtr<dvddraw::ISurfacePixels> pixels;
    if (FAILED(surface->QueryInterface(dvddraw::IID_ISurfacePixels, pixels.PutVoid())) || !pixels) return S_FALSE;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    if (FAILED(surface->GetSurfaceDesc(&desc))) return S_FALSE;
    const bool whole = rect.left == 0 && rect.top == 0 && LONG(desc.dwWidth) == rect.right &&
                       LONG(desc.dwHeight) == rect.bottom;
    if (!whole) return S_FALSE;
    return reader_->HandOverFrame(nextFrame_, static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8), pixels.Get());
}

HRESULT VideoMediaStream::DrawNextFrame(IDirectDrawSurface* surface, const RECT& rect,
                                        STREAM_TIME* start, STREAM_TIME* end) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!reader_) return MS_S_ENDOFSTREAM;
    if (rect.right - rect.left != reader_->Width() || rect.bottom - rect.top != reader_->Height())
        return MS_E_INCOMPATIBLE;
    const StreamClock::Position position = Clock()->GetPosition();
    if (position.count != positioning_) {
        positioning_ = position.count;
        nextFrame_ = FrameAt(position.seconds, reader_->FramePeriod());
    }
    HRESULT hr = HandOverFrameLocked(surface, rect);
    if (hr != S_OK) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        RECT lockRect = rect;
        hr = surface->Lock(&lockRect, &desc, DDLOCK_WAIT, nullptr);
        if (FAILED(hr)) return hr;
        const PictureTarget target{static_cast<BYTE*>(desc.lpSurface), desc.lPitch, reader_->Width(),
                                   reader_->Height(),
                                   static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8)};
        hr = reader_->DrawFrame(nextFrame_, target);
        surface->Unlock(nullptr);
    }
    if (hr == MS_S_ENDOFSTREAM) Clock()->StreamEnded(kVideoStreamBit);
    if (hr != S_OK) return hr;
    *start = FrameTimeLocked(nextFrame_);
    *end = FrameTimeLocked(nextFrame_ + 1);
    ++nextFrame_;
    return S_OK;
}

STDMETHODIMP VideoMediaStream::AllocateSample(DWORD flags, IStreamSample** sample) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    IDirectDrawStreamSample* created = nullptr;
    HRESULT hr = CreateSample(nullptr, nullptr, flags, &created);
    if (SUCCEEDED(hr)) *sample = created;
    return hr;
}

STDMETHODIMP VideoMediaStream::GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette,
                                         DDSURFACEDESC* desired, DWORD* flags) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!reader_) return MS_E_NOSTREAM;
    if (current) *current = NativeFormatLocked();
    if (desired) *desired = NativeFormatLocked();
    if (palette) *palette = nullptr;
    if (flags) *flags = 0;
    return S_OK;
}

STDMETHODIMP VideoMediaStream::SetFormat(const DDSURFACEDESC* format, IDirectDrawPalette* palette) {
    if (!format) return E_POINTER;
    if (palette) return DDERR_INVALIDPIXELFORMAT;
    if (format->dwSize != sizeof(DDSURFACEDESC)) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    int bytesPerPixel = bytesPerPixel_;
    if (format->dwFlags & DDSD_PIXELFORMAT) {
        if (!dvddraw::IsServedPixelFormat(format->ddpfPixelFormat)) return DDERR_INVALIDPIXELFORMAT;
        bytesPerPixel = static_cast<int>(format->ddpfPixelFormat.dwRGBBitCount / 8);
    }
    if (reader_ && (((format->dwFlags & DDSD_WIDTH) && format->dwWidth != DWORD(reader_->Width())) ||
                    ((format->dwFlags & DDSD_HEIGHT) && format->dwHeight != DWORD(reader_->Height()))))
        return MS_E_INCOMPATIBLE;
    bytesPerPixel_ = bytesPerPixel;
    return S_OK;
}

STDMETHODIMP VideoMediaStream::GetDirectDraw(IDirectDraw** directDraw) {
    if (!directDraw) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *directDraw = ComPtr<IDirectDraw>(directDraw_).Detach();
    return S_OK;
}

STDMETHODIMP VideoMediaStream::SetDirectDraw(IDirectDraw* directDraw) {
    std::lock_guard<std::mutex> guard(lock_);
    directDraw_ = ComPtr<IDirectDraw>::Share(directDraw);
    return S_OK;
}

STDMETHODIMP VideoMediaStream::CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD flags,
                                            IDirectDrawStreamSample** sample) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    if (flags != 0) return E_INVALIDARG;
    ComPtr<IDirectDrawSurface> target = ComPtr<IDirectDrawSurface>::Share(surface);
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!target) {
            // A sample of the stream's own making: a surface of the stream's format.
            if (!reader_) return MS_E_NOSTREAM;
            if (!directDraw_) return E_UNEXPECTED;
            DDSURFACEDESC desc = NativeFormatLocked();
            HRESULT hr = directDraw_->CreateSurface(&desc, target.Put(), nullptr);
            if (FAILED(hr)) return hr;
        }
    }
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    HRESULT hr = target->GetSurfaceDesc(&desc);
    if (FAILED(hr)) return hr;
    if (!dvddraw::IsServedPixelFormat(desc.ddpfPixelFormat)) return DDERR_INVALIDPIXELFORMAT;
    RECT area{0, 0, static_cast<LONG>(desc.dwWidth), static_cast<LONG>(desc.dwHeight)};
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            rect->right > area.right || rect->bottom > area.bottom)
            return DDERR_INVALIDRECT;
        area = *rect;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (reader_ && (area.right - area.left != reader_->Width() ||
                        area.bottom - area.top != reader_->Height()))
            return MS_E_INCOMPATIBLE;
    }
    *sample = new DirectDrawStreamSample(ComPtr<VideoMediaStream>::Share(this), std::move(target), area);
    return S_OK;
}

STDMETHODIMP VideoMediaStream::GetTimePerFrame(STREAM_TIME* frameTime) {
    if (!frameTime) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!reader_) return MS_E_NOSTREAM;
    *frameTime = FrameTimeLocked(1);
    return S_OK;
}

// ---- The sample ------------------------------------------------------------------------------

DirectDrawStreamSample::DirectDrawStreamSample(ComPtr<VideoMediaStream> stream,
                                               ComPtr<IDirectDrawSurface> surface, const RECT& rect)
    : StreamSampleBase(IID_IDirectDrawStreamSample, std::move(stream)), surface_(std::move(surface)), rect_(rect) {}

// The frame is drawn before Update returns; an update announced by an event is complete (its
// event set) by then too.
STDMETHODIMP DirectDrawStreamSample::Update(DWORD flags, HANDLE event, PAPCFUNC apc, DWORD_PTR) {
    HRESULT hr = CheckUpdateArguments(flags, event, apc);
    if (FAILED(hr)) return hr;
    if (!stream_->Clock()->Running()) return MS_E_NOTRUNNING;
    hr = completion_.Begin();
    if (FAILED(hr)) return hr;
    RECT rect;
    {
        std::lock_guard<std::mutex> guard(lock_);
        rect = rect_;
    }
    STREAM_TIME start = 0, end = 0;
    hr = stream_->DrawNextFrame(surface_.Get(), rect, &start, &end);
    if (hr == S_OK) SetTimes(start, end);
    const bool async = event || (flags & SSUPDATE_ASYNC);
    if (hr != S_OK || !async) {
        completion_.CompleteAtOnce(hr);
        return hr;
    }
    completion_.Complete(hr, event);
    return MS_S_PENDING;
}

STDMETHODIMP DirectDrawStreamSample::GetSurface(IDirectDrawSurface** surface, RECT* rect) {
    if (surface) *surface = ComPtr<IDirectDrawSurface>(surface_).Detach();
    std::lock_guard<std::mutex> guard(lock_);
    if (rect) *rect = rect_;
    return S_OK;
}

STDMETHODIMP DirectDrawStreamSample::SetRect(const RECT* rect) {
    if (!rect) return E_POINTER;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    HRESULT hr = surface_->GetSurfaceDesc(&desc);
    if (FAILED(hr)) return hr;
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > LONG(desc.dwWidth) || rect->bottom > LONG(desc.dwHeight))
        return DDERR_INVALIDRECT;
    std::lock_guard<std::mutex> guard(lock_);
    rect_ = *rect;
    return S_OK;
}

}  // namespace dvamstream
