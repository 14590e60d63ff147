#include "platform/ddraw/system_surface.h"

#include <cstring>

namespace dvddraw {

const dvsupport::InterfaceRow<SystemSurface> SystemSurface::kInterfaces[2] = {
    {&IID_IDirectDrawSurface, dvsupport::AsInterface<SystemSurface, IDirectDrawSurface>},
    {&dvddraw::IID_ISurfacePixels, dvsupport::AsInterface<SystemSurface, ISurfacePixels>},
};

SystemSurface::SystemSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps, LONG pitch,
                             PixelBlock pixels)
    : MultiInterfaceObject(kInterfaces),
      width_(width),
      height_(height),
      format_(format),
      caps_(caps),
      pitch_(pitch),
      pixels_(std::move(pixels)) {}

HRESULT SystemSurface::Create(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps,
                              SystemSurface** surface) {
    // Rows start on DWORD boundaries, as the display drivers lay out system-memory surfaces.
    const uint64_t pitch = (uint64_t{width} * (format.dwRGBBitCount / 8) + 3) & ~uint64_t{3};
    const uint64_t bytes = pitch * height;
    if (pitch > INT32_MAX || bytes > SIZE_MAX / 2) return DDERR_OUTOFMEMORY;
    // Cleared at the first lock: a surface that is handed a picture whole is never cleared.
    PixelBlock pixels = NewPixels(static_cast<size_t>(bytes));
    if (!pixels) return DDERR_OUTOFMEMORY;
    *surface = new SystemSurface(width, height, format, caps | DDSCAPS_SYSTEMMEMORY,
                                 static_cast<LONG>(pitch), std::move(pixels));
    return DD_OK;
}

// Memory handed out by a lock stays valid until its unlock, even once orphaned.
void SystemSurface::Orphan() {
    std::lock_guard<std::mutex> guard(lock_);
    orphaned_ = true;
    if (!lockedAt_) pixels_.reset();
}

STDMETHODIMP SystemSurface::GetCaps(LPDDSCAPS caps) {
    if (!caps) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> guard(lock_);
    if (orphaned_) return DDERR_INVALIDOBJECT;
    caps->dwCaps = caps_;
    return DD_OK;
}

STDMETHODIMP SystemSurface::GetPixelFormat(LPDDPIXELFORMAT format) {
    if (!format) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> guard(lock_);
    if (orphaned_) return DDERR_INVALIDOBJECT;
    *format = format_;
    return DD_OK;
}

void SystemSurface::DescribeLocked(DDSURFACEDESC* desc) const {
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwHeight = height_;
    desc->dwWidth = width_;
    desc->lPitch = pitch_;
    desc->ddpfPixelFormat = format_;
    desc->ddsCaps.dwCaps = caps_;
}

STDMETHODIMP SystemSurface::GetSurfaceDesc(LPDDSURFACEDESC desc) {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> guard(lock_);
    if (orphaned_) return DDERR_INVALIDOBJECT;
    DescribeLocked(desc);
    return DD_OK;
}

STDMETHODIMP SystemSurface::IsLost() {
    std::lock_guard<std::mutex> guard(lock_);
    return orphaned_ ? DDERR_INVALIDOBJECT : DD_OK;
}

STDMETHODIMP SystemSurface::Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD, HANDLE) {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> guard(lock_);
    if (orphaned_) return DDERR_INVALIDOBJECT;
    if (lockedAt_) return DDERR_SURFACEBUSY;
    LONG left = 0, top = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || static_cast<DWORD>(rect->right) > width_ ||
            static_cast<DWORD>(rect->bottom) > height_)
            return DDERR_INVALIDRECT;
        left = rect->left;
        top = rect->top;
    }
    DescribeLocked(desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    if (!cleared_) {
        std::memset(pixels_.get(), 0, size_t(pitch_) * height_);
        cleared_ = true;
    }
    lockedAt_ = pixels_.get() + size_t(top) * size_t(pitch_) + size_t(left) * (format_.dwRGBBitCount / 8);
    desc->lpSurface = lockedAt_;
    return DD_OK;
}

STDMETHODIMP SystemSurface::Unlock(LPVOID surfaceData) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!lockedAt_) return orphaned_ ? DDERR_INVALIDOBJECT : DDERR_NOTLOCKED;
    if (surfaceData && surfaceData != lockedAt_) return DDERR_INVALIDPARAMS;
    lockedAt_ = nullptr;
    if (orphaned_) pixels_.reset();
    return DD_OK;
}

// Memory a lock handed out is the caller's until the unlock: no exchange while locked.
STDMETHODIMP SystemSurface::ExchangePixels(PixelBlock* block, LONG pitch, DWORD height) {
    if (!block || !*block) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (orphaned_ || lockedAt_ || pitch != pitch_ || height != height_) return S_FALSE;
    pixels_.swap(*block);
    cleared_ = true;  // the block holds a whole picture
    return S_OK;
}

}  // namespace dvddraw
