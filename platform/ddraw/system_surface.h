// A DirectDraw surface in system memory: RGB pixels, top row first, rows DWORD-aligned.
// Thread-safe: the multimedia stream's threads lock it while the caller's thread may too.
// The surface belongs to the DirectDraw object that created it: when that object goes, the
// surface's memory goes with it (at the unlock, when locked) and every later call answers
// DDERR_INVALIDOBJECT, while the COM object itself lives until its last reference.
#pragma once

#include <ddraw.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/support/multi_interface_object.h"
#include "platform/ddraw/pixel_formats.h"
#include "platform/ddraw/surface_pixels.h"

namespace dvddraw {

class SystemSurface final
    : public dvsupport::MultiInterfaceObject<SystemSurface, IDirectDrawSurface, ISurfacePixels> {
public:
    // `caps` as requested; E_OUTOFMEMORY when the pixels can't be allocated.
    static HRESULT Create(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps,
                          SystemSurface** surface);

    // Called by the owning DirectDraw object as it goes.
    void Orphan();

    // IDirectDrawSurface
    STDMETHODIMP AddAttachedSurface(LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP AddOverlayDirtyRect(LPRECT) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Blt(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP BltBatch(LPDDBLTBATCH, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Flip(LPDIRECTDRAWSURFACE, DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetAttachedSurface(LPDDSCAPS, LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetBltStatus(DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetCaps(LPDDSCAPS caps) override;
    STDMETHODIMP GetClipper(LPDIRECTDRAWCLIPPER*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetColorKey(DWORD, LPDDCOLORKEY) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetDC(HDC*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetFlipStatus(DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetOverlayPosition(LPLONG, LPLONG) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetPalette(LPDIRECTDRAWPALETTE*) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP GetPixelFormat(LPDDPIXELFORMAT format) override;
    STDMETHODIMP GetSurfaceDesc(LPDDSURFACEDESC desc) override;
    STDMETHODIMP Initialize(LPDIRECTDRAW, LPDDSURFACEDESC) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP IsLost() override;
    STDMETHODIMP Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) override;
    STDMETHODIMP ReleaseDC(HDC) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Restore() override { return IsLost(); }
    STDMETHODIMP SetClipper(LPDIRECTDRAWCLIPPER) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP SetColorKey(DWORD, LPDDCOLORKEY) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP SetOverlayPosition(LONG, LONG) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP SetPalette(LPDIRECTDRAWPALETTE) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP Unlock(LPVOID surfaceData) override;
    STDMETHODIMP UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDOVERLAYFX) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP UpdateOverlayDisplay(DWORD) override { return DDERR_UNSUPPORTED; }
    STDMETHODIMP UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }

    // ISurfacePixels
    STDMETHODIMP ExchangePixels(PixelBlock* block, LONG pitch, DWORD height) override;

private:
    SystemSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, LONG pitch,
                  PixelBlock pixels);
    ~SystemSurface() override = default;

    static const dvsupport::InterfaceRow<SystemSurface> kInterfaces[2];
    void DescribeLocked(DDSURFACEDESC* desc) const;

    const DWORD width_, height_;
    const DDPIXELFORMAT format_;
    const DWORD caps_;
    const LONG pitch_;

    std::mutex lock_;
    bool orphaned_ = false;
    PixelBlock pixels_;         // freed once orphaned and unlocked
    bool cleared_ = false;      // pixels_ holds zeros or a picture, not what malloc left
    BYTE* lockedAt_ = nullptr;  // what Lock handed out, null while unlocked
};

}  // namespace dvddraw
