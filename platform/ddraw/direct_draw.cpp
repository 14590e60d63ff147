// The DirectDraw object (DirectDrawCreate): serves system-memory RGB surfaces. There is no
// display, so modes, flipping, palettes and clippers are not offered. The object keeps a list
// of the surfaces it made and orphans them when it goes, as a DirectDraw object's surfaces
// end with it.
#include "platform/com/single_interface_object.h"
#include "platform/ddraw/system_surface.h"

#include <mutex>
#include <vector>

namespace dvddraw {
namespace {

constexpr DWORD kServedDescFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
constexpr DWORD kServedCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
// Far beyond any picture the suite handles, and small enough that the pixel count cannot
// overflow.
constexpr DWORD kMaxSurfaceSide = 16384;

// The pseudo-identifiers DirectDrawCreate takes besides a driver GUID.
GUID* const kCreateHardwareOnly = reinterpret_cast<GUID*>(1);
GUID* const kCreateEmulationOnly = reinterpret_cast<GUID*>(2);

class DirectDraw final : public dv::SingleInterfaceObject<IDirectDraw> {
public:
    DirectDraw() : SingleInterfaceObject(IID_IDirectDraw) {}

    // IDirectDraw
    STDMETHODIMP Compact() override { return DD_OK; }
    STDMETHODIMP CreateClipper(DWORD, LPDIRECTDRAWCLIPPER*, IUnknown*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) override {
        return DDERR_UNSUPPORTED;
    }
    STDMETHODIMP CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface,
                               IUnknown* outer) override;
    STDMETHODIMP DuplicateSurface(LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP EnumDisplayModes(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK) override {
        return DDERR_UNSUPPORTED;
    }
    STDMETHODIMP EnumSurfaces(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMSURFACESCALLBACK) override {
        return DDERR_UNSUPPORTED;
    }
    STDMETHODIMP FlipToGDISurface() override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetCaps(LPDDCAPS, LPDDCAPS) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetDisplayMode(LPDDSURFACEDESC) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetFourCCCodes(LPDWORD count, LPDWORD) override {
        if (!count) return DDERR_INVALIDPARAMS;
        *count = 0;
        return DD_OK;
    }
    STDMETHODIMP GetGDISurface(LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetMonitorFrequency(LPDWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetScanLine(LPDWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetVerticalBlankStatus(BOOL*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Initialize(GUID*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP RestoreDisplayMode() override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP SetCooperativeLevel(HWND window, DWORD flags) override;
    STDMETHODIMP SetDisplayMode(DWORD, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP WaitForVerticalBlank(DWORD, HANDLE) override { return DDERR_UNSUPPORTED; }

private:
    ~DirectDraw() override {
        for (SystemSurface* surface : surfaces_) {
            surface->Orphan();
            surface->Release();
        }
    }
    HRESULT CheckDescription(const DDSURFACEDESC& desc, DDPIXELFORMAT* format) const;

    std::mutex lock_;
    bool levelSet_ = false;
    // One reference each, so that an orphaned surface can still be told it is.
    std::vector<SystemSurface*> surfaces_;
};

STDMETHODIMP DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    const bool normal = (flags & DDSCL_NORMAL) != 0;
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    if (normal == exclusive) return DDERR_INVALIDPARAMS;
    // Exclusive full-screen mode takes over a display, which there is none of.
    if (exclusive) return window && (flags & DDSCL_FULLSCREEN) ? DDERR_NODIRECTDRAWHW : DDERR_INVALIDPARAMS;
    if (flags & DDSCL_FULLSCREEN) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> guard(lock_);
    levelSet_ = true;
    return DD_OK;
}

HRESULT DirectDraw::CheckDescription(const DDSURFACEDESC& desc, DDPIXELFORMAT* format) const {
    if ((desc.dwFlags & ~kServedDescFlags) != 0) return DDERR_INVALIDPARAMS;
    const DWORD need = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    if ((desc.dwFlags & need) != need) return DDERR_INVALIDPARAMS;
    if ((desc.ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN) == 0 || (desc.ddsCaps.dwCaps & ~kServedCaps) != 0)
        return DDERR_INVALIDCAPS;
    if (desc.dwWidth == 0 || desc.dwHeight == 0 || desc.dwWidth > kMaxSurfaceSide ||
        desc.dwHeight > kMaxSurfaceSide)
        return DDERR_INVALIDPARAMS;
    // Without a pixel format a surface takes the display's, which is 32-bit RGB here.
    *format = (desc.dwFlags & DDSD_PIXELFORMAT) ? desc.ddpfPixelFormat : Rgb32PixelFormat();
    if (!IsServedPixelFormat(*format)) return DDERR_INVALIDPIXELFORMAT;
    return DD_OK;
}

STDMETHODIMP DirectDraw::CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface,
                                       IUnknown* outer) {
    if (!surface) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> guard(lock_);
    if (!levelSet_) return DDERR_NOCOOPERATIVELEVELSET;
    DDPIXELFORMAT format;
    HRESULT hr = CheckDescription(*desc, &format);
    if (FAILED(hr)) return hr;
    SystemSurface* created = nullptr;
    hr = SystemSurface::Create(desc->dwWidth, desc->dwHeight, format, desc->ddsCaps.dwCaps, &created);
    if (FAILED(hr)) return hr;
    // Surfaces the caller has already let go of need not be kept.
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        if ((*it)->AddRef() == 2) {
            (*it)->Release();
            (*it)->Release();
            it = surfaces_.erase(it);
        } else {
            (*it)->Release();
            ++it;
        }
    }
    created->AddRef();
    surfaces_.push_back(created);
    *surface = created;
    return DD_OK;
}

}  // namespace
}  // namespace dvddraw

EXTERN_C HRESULT WINAPI DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer) {
    if (!directDraw) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (driver && driver != dvddraw::kCreateEmulationOnly) {
        return driver == dvddraw::kCreateHardwareOnly ? DDERR_NODIRECTDRAWHW
                                                      : DDERR_INVALIDDIRECTDRAWGUID;
    }
    *directDraw = new dvddraw::DirectDraw;
    return DD_OK;
}
