// DirectDraw for the Linux build: a DirectDraw object that serves system-memory RGB surfaces,
// locked for direct access to their pixels. There is no display: nothing is shown, flipped or
// blitted, and those methods answer DDERR_UNSUPPORTED. Method order follows the documented
// interface definitions.
#pragma once

#include "windows.h"

// Declares the records, flag bits, result codes and COM interfaces a caller uses to create a
// surface and reach its pixels. The path runs from DirectDrawCreate to an IDirectDraw, then
// through CreateSurface with a DDSURFACEDESC to an IDirectDrawSurface, whose Lock reports the
// pixel address and pitch for use until Unlock. DDSURFACEDESC travels in both directions, as a
// request and as a report, and its dwFlags word tells which fields count. The records and the
// order of the virtual methods form a binary contract, so moving a field or a method breaks
// callers built against the old layout.
struct IDirectDraw;
struct IDirectDrawSurface;
struct IDirectDrawClipper;
struct IDirectDrawPalette;
typedef IDirectDraw* LPDIRECTDRAW;
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;
// An opaque handle: the struct has no body here, so an HDC can be passed and compared but not
// dereferenced, and it cannot be mixed up with another pointer type without a cast.
typedef struct HDC__* HDC;
typedef struct tagPALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

// ---- Records ---------------------------------------------------------------------------------
typedef struct _DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
} DDCOLORKEY, *LPDDCOLORKEY;

typedef struct _DDSCAPS {
    DWORD dwCaps;
} DDSCAPS, *LPDDSCAPS;

typedef struct _DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    // dwFlags decides which name of each union is meaningful: DDPF_RGB selects the RGB count and
    // masks, DDPF_YUV the YUV ones. The names share storage, so writing one overwrites the other.
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
    };
    union {
        // A mask has a bit set for each pixel bit of its channel. In a 16-bit 5-6-5 pixel the red,
        // green and blue masks are 0xF800, 0x07E0 and 0x001F, so red comes out as (pixel & 0xF800)
        // >> 11.
        DWORD dwRBitMask;
        DWORD dwYBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
    };
} DDPIXELFORMAT, *LPDDPIXELFORMAT;

typedef struct _DDSURFACEDESC {
    // Set to sizeof(DDSURFACEDESC) by the caller before the record is passed in, which is how such
    // records state the layout they have. The nested ddpfPixelFormat has a dwSize of its own, 32.
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        LONG lPitch;  // bytes from one row's start to the next, as Lock and GetSurfaceDesc report
        DWORD dwLinearSize;
    };
    DWORD dwBackBufferCount;
    // Three values share this word, and dwFlags says which one is held: DDSD_MIPMAPCOUNT,
    // DDSD_ZBUFFERBITDEPTH or DDSD_REFRESHRATE. Setting two of these flags at once would describe
    // the same four bytes twice.
    union {
        DWORD dwMipMapCount;
        DWORD dwZBufferBitDepth;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    // Row y starts at lpSurface + y * lPitch: with a pitch of 2560, row 2 starts 5120 bytes in.
    // Stepping by width times bytes per pixel instead goes wrong as soon as rows are padded. The
    // address must not be used after Unlock.
    LPVOID lpSurface;  // the first row's first byte while locked
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
} DDSURFACEDESC, *LPDDSURFACEDESC;

#ifdef __cplusplus
// Eight four-byte words give 32 bytes with no pointer among them, so the checks on this record
// hold for 32-bit and 64-bit builds alike.
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes");
static_assert(__builtin_offsetof(DDPIXELFORMAT, dwRGBBitCount) == 12, "dwRGBBitCount at 12");
static_assert(__builtin_offsetof(DDPIXELFORMAT, dwBBitMask) == 24, "dwBBitMask at 24");
// The 108 bytes apply where pointers are four bytes. With eight-byte pointers lpSurface moves from
// 36 to 40 to stay aligned and the fields behind it shift, so this check and those for later
// fields pass by the sizeof(void*) == 8 alternative. lPitch lies ahead of the pointer and is
// checked in both cases.
static_assert(sizeof(DDSURFACEDESC) == 108 || sizeof(void*) == 8, "DDSURFACEDESC is 108 bytes");
static_assert(__builtin_offsetof(DDSURFACEDESC, lPitch) == 16, "lPitch at 16");
static_assert(__builtin_offsetof(DDSURFACEDESC, lpSurface) == 36 || sizeof(void*) == 8, "lpSurface at 36");
static_assert(__builtin_offsetof(DDSURFACEDESC, ddpfPixelFormat) == 72 || sizeof(void*) == 8,
              "ddpfPixelFormat at 72");
static_assert(__builtin_offsetof(DDSURFACEDESC, ddsCaps) == 104 || sizeof(void*) == 8,
              "ddsCaps at 104");
#endif

// DDSURFACEDESC dwFlags: which fields are valid.
#define DDSD_CAPS 0x00000001
#define DDSD_HEIGHT 0x00000002
// The bits combine with OR: a request giving caps, height, width and pixel format carries 0x1 |
// 0x2 | 0x4 | 0x1000 = 0x1007.
#define DDSD_WIDTH 0x00000004
#define DDSD_PITCH 0x00000008
#define DDSD_BACKBUFFERCOUNT 0x00000020
#define DDSD_ZBUFFERBITDEPTH 0x00000040
#define DDSD_ALPHABITDEPTH 0x00000080
#define DDSD_LPSURFACE 0x00000800
#define DDSD_PIXELFORMAT 0x00001000
#define DDSD_CKDESTOVERLAY 0x00002000
#define DDSD_CKDESTBLT 0x00004000
#define DDSD_CKSRCOVERLAY 0x00008000
#define DDSD_CKSRCBLT 0x00010000
#define DDSD_MIPMAPCOUNT 0x00020000
#define DDSD_REFRESHRATE 0x00040000
// Names the same storage as DDSD_PITCH, read as dwLinearSize in place of lPitch, so the two flags
// exclude each other.
#define DDSD_LINEARSIZE 0x00080000

// DDSCAPS dwCaps.
#define DDSCAPS_BACKBUFFER 0x00000004
#define DDSCAPS_COMPLEX 0x00000008
#define DDSCAPS_FLIP 0x00000010
#define DDSCAPS_FRONTBUFFER 0x00000020
#define DDSCAPS_OFFSCREENPLAIN 0x00000040
#define DDSCAPS_OVERLAY 0x00000080
#define DDSCAPS_PALETTE 0x00000100
#define DDSCAPS_PRIMARYSURFACE 0x00000200
#define DDSCAPS_SYSTEMMEMORY 0x00000800
#define DDSCAPS_TEXTURE 0x00001000
#define DDSCAPS_3DDEVICE 0x00002000
#define DDSCAPS_VIDEOMEMORY 0x00004000
#define DDSCAPS_ZBUFFER 0x00020000

// DDPIXELFORMAT dwFlags.
#define DDPF_ALPHAPIXELS 0x00000001
#define DDPF_ALPHA 0x00000002
#define DDPF_FOURCC 0x00000004
#define DDPF_PALETTEINDEXED4 0x00000008
#define DDPF_PALETTEINDEXED8 0x00000020
#define DDPF_RGB 0x00000040
#define DDPF_YUV 0x00000200

// SetCooperativeLevel flags.
#define DDSCL_FULLSCREEN 0x00000001
#define DDSCL_ALLOWREBOOT 0x00000002
#define DDSCL_NOWINDOWCHANGES 0x00000004
#define DDSCL_NORMAL 0x00000008
#define DDSCL_EXCLUSIVE 0x00000010
#define DDSCL_ALLOWMODEX 0x00000040
#define DDSCL_MULTITHREADED 0x00000400

// Lock flags.
#define DDLOCK_SURFACEMEMORYPTR 0x00000000
// DDLOCK_SURFACEMEMORYPTR above is zero, so it cannot be tested with a bitwise AND; it merely
// spells out the default.
#define DDLOCK_WAIT 0x00000001
#define DDLOCK_EVENT 0x00000002
#define DDLOCK_READONLY 0x00000010
#define DDLOCK_WRITEONLY 0x00000020
#define DDLOCK_NOSYSLOCK 0x00000800

// ---- Results ---------------------------------------------------------------------------------
#define DD_OK S_OK
// Builds a failure code in facility 0x876: bit 31 is the error bit and the decimal code fills the
// low 16 bits. DDERR_SURFACEBUSY, code 430 (0x1AE), becomes 0x887601AE.
#define MAKE_DDHRESULT(code) MAKE_HRESULT(1, 0x876, code)
// This and the next three are aliases of general COM codes, not facility 0x876 values. A switch
// that lists both DDERR_GENERIC and E_FAIL therefore fails to compile on a duplicate case.
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_INVALIDCAPS MAKE_DDHRESULT(100)
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_INVALIDPIXELFORMAT MAKE_DDHRESULT(145)
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_NOCOOPERATIVELEVELSET MAKE_DDHRESULT(212)
#define DDERR_NOEXCLUSIVEMODE MAKE_DDHRESULT(225)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)
#define DDERR_UNSUPPORTEDFORMAT MAKE_DDHRESULT(510)
#define DDERR_WASSTILLDRAWING MAKE_DDHRESULT(540)
#define DDERR_INVALIDDIRECTDRAWGUID MAKE_DDHRESULT(561)
#define DDERR_NODIRECTDRAWHW MAKE_DDHRESULT(563)
#define DDERR_HWNDALREADYSET MAKE_DDHRESULT(571)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)

// ---- Interfaces ------------------------------------------------------------------------------
typedef struct _DDCAPS DDCAPS, *LPDDCAPS;
typedef struct _DDBLTFX DDBLTFX, *LPDDBLTFX;
typedef struct _DDBLTBATCH DDBLTBATCH, *LPDDBLTBATCH;
typedef struct _DDOVERLAYFX DDOVERLAYFX, *LPDDOVERLAYFX;
typedef HRESULT(CALLBACK* LPDDENUMMODESCALLBACK)(LPDDSURFACEDESC, LPVOID);
typedef HRESULT(CALLBACK* LPDDENUMSURFACESCALLBACK)(LPDIRECTDRAWSURFACE, LPDDSURFACEDESC, LPVOID);

struct IDirectDraw : public IUnknown {
    // Calls go by slot number, not by name. IUnknown takes slots 0 to 2, Compact is 3 and
    // CreateSurface is 6, so an unsupported method still needs its place in the table.
    STDMETHOD(Compact)() PURE;
    STDMETHOD(CreateClipper)(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) PURE;
    STDMETHOD(CreatePalette)(DWORD flags, LPPALETTEENTRY colours, LPDIRECTDRAWPALETTE* palette,
                             IUnknown* outer) PURE;
    STDMETHOD(CreateSurface)(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface,
                             IUnknown* outer) PURE;
    STDMETHOD(DuplicateSurface)(LPDIRECTDRAWSURFACE surface, LPDIRECTDRAWSURFACE* duplicate) PURE;
    STDMETHOD(EnumDisplayModes)(DWORD flags, LPDDSURFACEDESC desc, LPVOID context,
                                LPDDENUMMODESCALLBACK callback) PURE;
    STDMETHOD(EnumSurfaces)(DWORD flags, LPDDSURFACEDESC desc, LPVOID context,
                            LPDDENUMSURFACESCALLBACK callback) PURE;
    STDMETHOD(FlipToGDISurface)() PURE;
    STDMETHOD(GetCaps)(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) PURE;
    STDMETHOD(GetDisplayMode)(LPDDSURFACEDESC desc) PURE;
    STDMETHOD(GetFourCCCodes)(LPDWORD count, LPDWORD codes) PURE;
    STDMETHOD(GetGDISurface)(LPDIRECTDRAWSURFACE* surface) PURE;
    STDMETHOD(GetMonitorFrequency)(LPDWORD frequency) PURE;
    STDMETHOD(GetScanLine)(LPDWORD scanLine) PURE;
    STDMETHOD(GetVerticalBlankStatus)(BOOL* inVerticalBlank) PURE;
    STDMETHOD(Initialize)(GUID* driver) PURE;
    STDMETHOD(RestoreDisplayMode)() PURE;
    STDMETHOD(SetCooperativeLevel)(HWND window, DWORD flags) PURE;
    STDMETHOD(SetDisplayMode)(DWORD width, DWORD height, DWORD bitsPerPixel) PURE;
    STDMETHOD(WaitForVerticalBlank)(DWORD flags, HANDLE event) PURE;
};

struct IDirectDrawSurface : public IUnknown {
    STDMETHOD(AddAttachedSurface)(LPDIRECTDRAWSURFACE surface) PURE;
    STDMETHOD(AddOverlayDirtyRect)(LPRECT rect) PURE;
    STDMETHOD(Blt)(LPRECT destRect, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD flags,
                   LPDDBLTFX effects) PURE;
    STDMETHOD(BltBatch)(LPDDBLTBATCH batch, DWORD count, DWORD flags) PURE;
    STDMETHOD(BltFast)(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT sourceRect,
                       DWORD transfer) PURE;
    STDMETHOD(DeleteAttachedSurface)(DWORD flags, LPDIRECTDRAWSURFACE surface) PURE;
    STDMETHOD(EnumAttachedSurfaces)(LPVOID context, LPDDENUMSURFACESCALLBACK callback) PURE;
    STDMETHOD(EnumOverlayZOrders)(DWORD flags, LPVOID context,
                                  LPDDENUMSURFACESCALLBACK callback) PURE;
    STDMETHOD(Flip)(LPDIRECTDRAWSURFACE targetOverride, DWORD flags) PURE;
    STDMETHOD(GetAttachedSurface)(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* surface) PURE;
    STDMETHOD(GetBltStatus)(DWORD flags) PURE;
    STDMETHOD(GetCaps)(LPDDSCAPS caps) PURE;
    STDMETHOD(GetClipper)(LPDIRECTDRAWCLIPPER* clipper) PURE;
    STDMETHOD(GetColorKey)(DWORD flags, LPDDCOLORKEY key) PURE;
    STDMETHOD(GetDC)(HDC* dc) PURE;
    STDMETHOD(GetFlipStatus)(DWORD flags) PURE;
    STDMETHOD(GetOverlayPosition)(LPLONG x, LPLONG y) PURE;
    STDMETHOD(GetPalette)(LPDIRECTDRAWPALETTE* palette) PURE;
    STDMETHOD(GetPixelFormat)(LPDDPIXELFORMAT format) PURE;
    STDMETHOD(GetSurfaceDesc)(LPDDSURFACEDESC desc) PURE;
    STDMETHOD(Initialize)(LPDIRECTDRAW directDraw, LPDDSURFACEDESC desc) PURE;
    STDMETHOD(IsLost)() PURE;
    // Fills `desc` (whose dwSize the caller sets) with the surface's description, its pitch and
    // the address of its pixels; a surface is locked once at a time.
    STDMETHOD(Lock)(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) PURE;
    STDMETHOD(ReleaseDC)(HDC dc) PURE;
    STDMETHOD(Restore)() PURE;
    STDMETHOD(SetClipper)(LPDIRECTDRAWCLIPPER clipper) PURE;
    STDMETHOD(SetColorKey)(DWORD flags, LPDDCOLORKEY key) PURE;
    STDMETHOD(SetOverlayPosition)(LONG x, LONG y) PURE;
    STDMETHOD(SetPalette)(LPDIRECTDRAWPALETTE palette) PURE;
    // Ends the access opened by Lock, so each successful Lock needs one Unlock before the surface
    // can be locked again.
    STDMETHOD(Unlock)(LPVOID surfaceData) PURE;
    STDMETHOD(UpdateOverlay)(LPRECT sourceRect, LPDIRECTDRAWSURFACE dest, LPRECT destRect,
                             DWORD flags, LPDDOVERLAYFX effects) PURE;
    STDMETHOD(UpdateOverlayDisplay)(DWORD flags) PURE;
    STDMETHOD(UpdateOverlayZOrder)(DWORD flags, LPDIRECTDRAWSURFACE reference) PURE;
};

EXTERN_C DV_PLATFORM_API const IID IID_IDirectDraw;
EXTERN_C DV_PLATFORM_API const IID IID_IDirectDrawSurface;

// A null driver identifier names the primary display driver.
EXTERN_C DV_PLATFORM_API HRESULT WINAPI DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw,
                                                         IUnknown* outer);
