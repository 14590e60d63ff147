/*
 * Stands in for the platform's video stream with one known picture, so that a frame request can be
 * run and its failures staged without a file. The caller goes from the multimedia stream to the
 * video stream, takes its DirectDraw object, has it make a surface, wraps that in a sample, and
 * Update draws the picture that Lock then exposes. The objects share the StagedVideoStream: its
 * stage_ flags choose the failures, and alive_ and updates_ count what happened. GlobalAlloc is
 * replaced for the whole program too, so that running out of memory can be staged.
 */
#include "tests/import/staged_video_stream.h"

#include <dlfcn.h>

#include <atomic>

#include "tests/support/staged_object.h"
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 480;
// Three bytes a pixel and no padding: 720 * 3 = 2160 bytes a row, 1036800 for the picture.
constexpr LONG kPitch = kWidth * 3;

// Atomic because GlobalAlloc may be called on any thread while a test changes the flag.
std::atomic<bool> g_failGlobalAlloc{false};

// Counted among the stage's objects while alive.
template <class Interface>
class Staged : public dvtest::StagedObject<Interface> {
public:
    // The pointer is not counted and the destructor writes through it, so references have to be
    // released before the stage is destroyed. A count that does not come back to its earlier value
    // shows a reference somebody kept.
    explicit Staged(StagedVideoStream* owner) : owner_(owner) { ++owner_->alive_; }

protected:
    ~Staged() override { --owner_->alive_; }
    StagedVideoStream* owner_;
};

// Picture memory that Lock exposes directly. It starts filled with kNewSurfaceByte, so a picture
// that was never drawn can be told from one that Update has drawn.
class Surface final : public Staged<IDirectDrawSurface> {
public:
    explicit Surface(StagedVideoStream* owner)
        : Staged(owner), pixels_(size_t(kPitch) * kHeight, StagedVideoStream::kNewSurfaceByte) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return this->AnswerFor(iid, {&IID_IDirectDrawSurface}, ppv);
    }
    // Writes the rows top down, each pixel at y * 2160 + x * 3. Pixel (300, 17) lands at 36720 +
    // 900 = 37620 and holds 44, 17 and 0x81.
    void Draw() {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const std::array<uint8_t, 3> p = StagedVideoStream::DrawnPixel(x, y);
                std::memcpy(&pixels_[size_t(y) * kPitch + size_t(x) * 3], p.data(), 3);
            }
        }
    }
    // Exposes the whole surface whatever rectangle or flags are passed. The staged failure comes
    // first and leaves the caller's description as it was.
    STDMETHODIMP Lock(LPRECT, LPDDSURFACEDESC desc, DWORD, HANDLE) override {
        if (owner_->stage_.failLock) return DDERR_SURFACEBUSY;
        if (!desc) return DDERR_INVALIDPARAMS;
        // Wipes what the caller put in, dwSize included, so fields not set below, such as the
        // pixel format, read as zero.
        std::memset(desc, 0, sizeof *desc);
        desc->dwSize = sizeof *desc;
        desc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH;
        desc->dwWidth = kWidth;
        desc->dwHeight = kHeight;
        desc->lPitch = kPitch;
        // Points into the surface's own memory, so it holds only while the surface is alive;
        // Unlock does not end it.
        desc->lpSurface = pixels_.data();
        return DD_OK;
    }
    STDMETHODIMP Unlock(LPVOID) override { return DD_OK; }
    // Unused.
    STDMETHODIMP AddAttachedSurface(LPDIRECTDRAWSURFACE) override { return E_NOTIMPL; }
    STDMETHODIMP AddOverlayDirtyRect(LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP Blt(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX) override { return E_NOTIMPL; }
    STDMETHODIMP BltBatch(LPDDBLTBATCH, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK) override { return E_NOTIMPL; }
    STDMETHODIMP EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) override { return E_NOTIMPL; }
    STDMETHODIMP Flip(LPDIRECTDRAWSURFACE, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetAttachedSurface(LPDDSCAPS, LPDIRECTDRAWSURFACE*) override { return E_NOTIMPL; }
    STDMETHODIMP GetBltStatus(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetCaps(LPDDSCAPS) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipper(LPDIRECTDRAWCLIPPER*) override { return E_NOTIMPL; }
    STDMETHODIMP GetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    STDMETHODIMP GetDC(HDC*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFlipStatus(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetOverlayPosition(LPLONG, LPLONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPalette(LPDIRECTDRAWPALETTE*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPixelFormat(LPDDPIXELFORMAT) override { return E_NOTIMPL; }
    STDMETHODIMP GetSurfaceDesc(LPDDSURFACEDESC) override { return E_NOTIMPL; }
    STDMETHODIMP Initialize(LPDIRECTDRAW, LPDDSURFACEDESC) override { return E_NOTIMPL; }
    STDMETHODIMP IsLost() override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseDC(HDC) override { return E_NOTIMPL; }
    STDMETHODIMP Restore() override { return E_NOTIMPL; }
    STDMETHODIMP SetClipper(LPDIRECTDRAWCLIPPER) override { return E_NOTIMPL; }
    STDMETHODIMP SetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    STDMETHODIMP SetOverlayPosition(LONG, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetPalette(LPDIRECTDRAWPALETTE) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDOVERLAYFX) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP UpdateOverlayDisplay(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE) override { return E_NOTIMPL; }

private:
    std::vector<uint8_t> pixels_;
};

class DirectDraw final : public Staged<IDirectDraw> {
public:
    using Staged::Staged;
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override { return this->AnswerFor(iid, {&IID_IDirectDraw}, ppv); }
    // Makes surfaces of the stage's one size. Only width and height are compared; the pixel format
    // asked for is not looked at.
    STDMETHODIMP CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface, IUnknown*) override {
        if (!surface) return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        // Tested before the description, so a staged failure gives this code whatever was asked
        // for. The out pointer is already null by then.
        if (owner_->stage_.failCreateSurface) return DDERR_OUTOFMEMORY;
        if (!desc || desc->dwWidth != DWORD(kWidth) || desc->dwHeight != DWORD(kHeight)) return DDERR_INVALIDPARAMS;
        *surface = new Surface(owner_);
        return DD_OK;
    }
    // Unused.
    STDMETHODIMP Compact() override { return E_NOTIMPL; }
    STDMETHODIMP CreateClipper(DWORD, LPDIRECTDRAWCLIPPER*, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP DuplicateSurface(LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDisplayModes(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK) override { return E_NOTIMPL; }
    STDMETHODIMP EnumSurfaces(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMSURFACESCALLBACK) override { return E_NOTIMPL; }
    STDMETHODIMP FlipToGDISurface() override { return E_NOTIMPL; }
    STDMETHODIMP GetCaps(LPDDCAPS, LPDDCAPS) override { return E_NOTIMPL; }
    STDMETHODIMP GetDisplayMode(LPDDSURFACEDESC) override { return E_NOTIMPL; }
    STDMETHODIMP GetFourCCCodes(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetGDISurface(LPDIRECTDRAWSURFACE*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMonitorFrequency(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetScanLine(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetVerticalBlankStatus(BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP Initialize(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP RestoreDisplayMode() override { return E_NOTIMPL; }
    STDMETHODIMP SetCooperativeLevel(HWND, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetDisplayMode(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP WaitForVerticalBlank(DWORD, HANDLE) override { return E_NOTIMPL; }
};

// Ties a surface to the act of reading a frame: the picture appears in it at Update, not when the
// surface or the sample is made.
class Sample final : public Staged<IDirectDrawStreamSample> {
public:
    // The sample holds its own reference, so Update can still draw after the caller has released
    // the surface.
    Sample(StagedVideoStream* owner, Surface* surface) : Staged(owner), surface_(surface) { surface_->AddRef(); }
    ~Sample() override { surface_->Release(); }
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return this->AnswerFor(iid, {&IID_IStreamSample, &IID_IDirectDrawStreamSample}, ppv);
    }
    // Draws before it returns and answers S_OK, not pending, so there is nothing to wait for; the
    // event is not signalled, and CompletionStatus is not implemented.
    STDMETHODIMP Update(DWORD, HANDLE, PAPCFUNC, DWORD_PTR) override {
        // Counted before the staged failure, so failed updates are in the number too.
        ++owner_->updates_;
        if (owner_->stage_.failUpdate) return E_FAIL;
        surface_->Draw();
        return S_OK;
    }
    // Unused.
    STDMETHODIMP GetMediaStream(IMediaStream**) override { return E_NOTIMPL; }
    STDMETHODIMP GetSampleTimes(STREAM_TIME*, STREAM_TIME*, STREAM_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSampleTimes(const STREAM_TIME*, const STREAM_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP CompletionStatus(DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetSurface(IDirectDrawSurface**, RECT*) override { return E_NOTIMPL; }
    STDMETHODIMP SetRect(const RECT*) override { return E_NOTIMPL; }

private:
    Surface* surface_;
};

// Owns one DirectDraw object from construction and gives out further references to it. A caller's
// reference can keep that object alive after the video stream is gone.
class VideoStream final : public Staged<IDirectDrawMediaStream> {
public:
    explicit VideoStream(StagedVideoStream* owner) : Staged(owner), directDraw_(new DirectDraw(owner)) {}
    ~VideoStream() override { directDraw_->Release(); }
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return this->AnswerFor(iid, {&IID_IMediaStream, &IID_IDirectDrawMediaStream}, ppv);
    }
    STDMETHODIMP GetDirectDraw(IDirectDraw** directDraw) override {
        if (!directDraw) return E_POINTER;
        // The added reference belongs to the caller; the one from construction stays with this
        // stream until its destructor.
        directDraw_->AddRef();
        *directDraw = directDraw_;
        return S_OK;
    }
    // Every surface of this stage is a Surface: the frame request makes it with this stage's
    // DirectDraw object.
    STDMETHODIMP CreateSample(IDirectDrawSurface* surface, const RECT*, DWORD,
                              IDirectDrawStreamSample** sample) override {
        if (!sample) return E_POINTER;
        *sample = surface ? new Sample(owner_, static_cast<Surface*>(surface)) : nullptr;
        // A caller that leaves the choice of surface to the stream gets E_NOTIMPL and a null
        // sample.
        return surface ? S_OK : E_NOTIMPL;
    }
    // Unused.
    STDMETHODIMP GetMultiMediaStream(IMultiMediaStream**) override { return E_NOTIMPL; }
    STDMETHODIMP GetInformation(MSPID*, STREAM_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSameFormat(IMediaStream*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP AllocateSample(DWORD, IStreamSample**) override { return E_NOTIMPL; }
    STDMETHODIMP CreateSharedSample(IStreamSample*, DWORD, IStreamSample**) override { return E_NOTIMPL; }
    STDMETHODIMP SendEndOfStream(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetFormat(DDSURFACEDESC*, IDirectDrawPalette**, DDSURFACEDESC*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP SetFormat(const DDSURFACEDESC*, IDirectDrawPalette*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDirectDraw(IDirectDraw*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTimePerFrame(STREAM_TIME*) override { return E_NOTIMPL; }

private:
    DirectDraw* directDraw_;
};

// The entry to the stage, and the one object made with it. It keeps no state of its own beyond the
// owner pointer.
class MultiMediaStream final : public Staged<IAMMultiMediaStream> {
public:
    explicit MultiMediaStream(StagedVideoStream* owner) : Staged(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return this->AnswerFor(iid, {&IID_IMultiMediaStream, &IID_IAMMultiMediaStream}, ppv);
    }
    STDMETHODIMP GetMediaStream(REFMSPID purpose, IMediaStream** stream) override {
        if (!stream) return E_POINTER;
        *stream = nullptr;
        // Video is the only stream here; a request for sound is told there is none, with a null
        // pointer.
        if (purpose != MSPID_PrimaryVideo) return MS_E_NOSTREAM;
        *stream = new VideoStream(owner_);
        return S_OK;
    }
    // Any state is accepted and none is kept, so Update draws whether or not the stream was set
    // running.
    STDMETHODIMP SetState(STREAM_STATE) override { return S_OK; }
    // No graph: the stage has no position to set.
    STDMETHODIMP GetFilterGraph(IGraphBuilder** graph) override {
        if (graph) *graph = nullptr;
        return E_NOINTERFACE;
    }
    // Unused.
    STDMETHODIMP GetInformation(DWORD*, STREAM_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumMediaStreams(LONG, IMediaStream**) override { return E_NOTIMPL; }
    STDMETHODIMP GetState(STREAM_STATE*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTime(STREAM_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDuration(STREAM_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP Seek(STREAM_TIME) override { return E_NOTIMPL; }
    STDMETHODIMP GetEndOfStreamEventHandle(HANDLE*) override { return E_NOTIMPL; }
    STDMETHODIMP Initialize(STREAM_TYPE, DWORD, IGraphBuilder*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFilter(IMediaStreamFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP AddMediaStream(IUnknown*, const MSPID*, DWORD, IMediaStream**) override { return E_NOTIMPL; }
    STDMETHODIMP OpenFile(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP OpenMoniker(IBindCtx*, IMoniker*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Render(DWORD) override { return E_NOTIMPL; }
};

}  // namespace

// The platform's GlobalAlloc as the test program sees it: this definition comes first, and
// hands every call on to the platform's unless a failure is staged.
EXTERN_C HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    using Fn = HGLOBAL (*)(UINT, SIZE_T);
    // RTLD_NEXT looks past this definition to the next one; calling GlobalAlloc by name here would
    // come straight back to this function. The lookup is done once, on the first call.
    static const Fn platform = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "GlobalAlloc"));
    // A platform function that could not be found looks the same to the caller as a staged
    // failure: null.
    if (g_failGlobalAlloc || !platform) return nullptr;
    return platform(flags, bytes);
}

// The new stream counts itself in alive_, which must be initialised before stream_. Taking one off
// again leaves the count at 0 for a fresh stage, so it covers only objects made on request: a
// video stream adds 2 (itself and its DirectDraw object), a surface and a sample one each.
StagedVideoStream::StagedVideoStream() : stream_(new MultiMediaStream(this)) { --alive_; }

StagedVideoStream::~StagedVideoStream() {
    // Puts back the one the constructor took off, because the stream's own destructor subtracts it
    // during the Release below. The members are still alive at that point, as the stream needs.
    ++alive_;
    stream_->Release();
}

// The same object on each call, with a reference added for the caller to release; the stage keeps
// its own until it is destroyed.
IAMMultiMediaStream* StagedVideoStream::Stream() {
    stream_->AddRef();
    return stream_;
}

// Gives each place of the 720 x 480 picture its own three bytes: the low bytes of x and y, then
// their high bits, with the top bit set. For (719, 479) that is 207, 223 and 2 | 4 | 0x80 = 0x86.
// The numbered source in pixel_mapping_test.cpp uses the same scheme.
std::array<uint8_t, 3> StagedVideoStream::DrawnPixel(int32_t x, int32_t y) {
    return {uint8_t(x), uint8_t(y), uint8_t((x >> 8) | ((y >> 8) << 2) | 0x80)};
}

// While this object lives, calls that reach the GlobalAlloc above fail, on whichever thread they
// are made.
ScopedFailingGlobalAlloc::ScopedFailingGlobalAlloc() { g_failGlobalAlloc = true; }
// The flag is not a count, so the end of one scope ends the failure for all of them; scopes should
// not be nested or overlap.
ScopedFailingGlobalAlloc::~ScopedFailingGlobalAlloc() { g_failGlobalAlloc = false; }
