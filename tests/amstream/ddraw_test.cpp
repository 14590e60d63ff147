// DirectDraw's system-memory surfaces: what CreateSurface serves and refuses, the pitch and
// pixel address Lock reports, surfaces outliving their DirectDraw object, and the platform's
// own exchange of a surface's pixels.
#include <ddraw.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/com_ptr.h"
#include "platform/ddraw/surface_pixels.h"
#include "tests/amstream/rgb_surface.h"

namespace {

using amstreamtest::RgbDesc;

ComPtr<IDirectDraw> NormalDirectDraw() {
    ComPtr<IDirectDraw> dd;
    EXPECT_EQ(DirectDrawCreate(nullptr, dd.Put(), nullptr), DD_OK);
    if (dd) {
        EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    }
    return dd;
}

TEST(DirectDraw, ServesTheImportersSurfaceWithPackedRows) {
    ComPtr<IDirectDraw> dd = NormalDirectDraw();
    ASSERT_TRUE(dd);
    DDSURFACEDESC desc = RgbDesc(720, 480, 24);
    ASSERT_EQ(desc.dwFlags, 0x1007u);
    ASSERT_EQ(desc.ddsCaps.dwCaps, 0x840u);
    ComPtr<IDirectDrawSurface> surface;
    ASSERT_EQ(dd->CreateSurface(&desc, surface.Put(), nullptr), DD_OK);
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof locked;
    ASSERT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DD_OK);
    EXPECT_EQ(locked.lPitch, 2160);
    EXPECT_EQ(locked.dwWidth, 720u);
    EXPECT_EQ(locked.dwHeight, 480u);
    EXPECT_EQ(locked.ddpfPixelFormat.dwRGBBitCount, 24u);
    ASSERT_NE(locked.lpSurface, nullptr);
    // The whole picture is writable through the reported address.
    std::memset(locked.lpSurface, 0x5A, 2160 * 480);
    EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);
}

TEST(DirectDraw, RowsAreDwordAligned) {
    ComPtr<IDirectDraw> dd = NormalDirectDraw();
    struct Case { DWORD width, bits; LONG pitch; };
    const Case cases[] = {{1, 24, 4}, {3, 24, 12}, {5, 24, 16}, {721, 24, 2164}, {5, 32, 20}};
    for (const Case& c : cases) {
        DDSURFACEDESC desc = RgbDesc(c.width, 2, c.bits);
        ComPtr<IDirectDrawSurface> surface;
        ASSERT_EQ(dd->CreateSurface(&desc, surface.Put(), nullptr), DD_OK);
        DDSURFACEDESC got{};
        got.dwSize = sizeof got;
        ASSERT_EQ(surface->GetSurfaceDesc(&got), DD_OK);
        EXPECT_EQ(got.lPitch, c.pitch) << c.width << " x " << c.bits;
    }
}

TEST(DirectDraw, DescriptionsItCannotServeAreRefused) {
    ComPtr<IDirectDraw> dd = NormalDirectDraw();
    struct Case {
        const char* label;
        void (*change)(DDSURFACEDESC&);
        HRESULT expected;
    };
    const Case cases[] = {
        {"wrong record size", [](DDSURFACEDESC& d) { d.dwSize = 100; }, DDERR_INVALIDPARAMS},
        {"no caps", [](DDSURFACEDESC& d) { d.dwFlags &= ~DDSD_CAPS; }, DDERR_INVALIDPARAMS},
        {"no width", [](DDSURFACEDESC& d) { d.dwFlags &= ~DDSD_WIDTH; }, DDERR_INVALIDPARAMS},
        {"zero height", [](DDSURFACEDESC& d) { d.dwHeight = 0; }, DDERR_INVALIDPARAMS},
        {"huge width", [](DDSURFACEDESC& d) { d.dwWidth = 0x40000000; }, DDERR_INVALIDPARAMS},
        {"primary surface", [](DDSURFACEDESC& d) { d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE; }, DDERR_INVALIDCAPS},
        {"video memory", [](DDSURFACEDESC& d) { d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY; },
         DDERR_INVALIDCAPS},
        {"a pitch of the caller's", [](DDSURFACEDESC& d) { d.dwFlags |= DDSD_PITCH; d.lPitch = 4096; },
         DDERR_INVALIDPARAMS},
        {"16-bit RGB", [](DDSURFACEDESC& d) {
             d.ddpfPixelFormat.dwRGBBitCount = 16;
             d.ddpfPixelFormat.dwRBitMask = 0xF800;
             d.ddpfPixelFormat.dwGBitMask = 0x07E0;
             d.ddpfPixelFormat.dwBBitMask = 0x001F;
         }, DDERR_INVALIDPIXELFORMAT},
        {"red and blue swapped", [](DDSURFACEDESC& d) {
             d.ddpfPixelFormat.dwRBitMask = 0xFF;
             d.ddpfPixelFormat.dwBBitMask = 0xFF0000;
         }, DDERR_INVALIDPIXELFORMAT},
        {"YUV by four-character code", [](DDSURFACEDESC& d) {
             d.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
             d.ddpfPixelFormat.dwFourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
         }, DDERR_INVALIDPIXELFORMAT},
        {"pixel format record size", [](DDSURFACEDESC& d) { d.ddpfPixelFormat.dwSize = 0; }, DDERR_INVALIDPIXELFORMAT},
    };
    for (const Case& c : cases) {
        DDSURFACEDESC desc = RgbDesc(720, 480, 24);
        c.change(desc);
        IDirectDrawSurface* surface = reinterpret_cast<IDirectDrawSurface*>(&desc);
        EXPECT_EQ(dd->CreateSurface(&desc, &surface, nullptr), c.expected) << c.label;
        EXPECT_EQ(surface, nullptr) << c.label;
    }
}

TEST(DirectDraw, SurfacesNeedACooperativeLevelFirst) {
    ComPtr<IDirectDraw> dd;
    ASSERT_EQ(DirectDrawCreate(nullptr, dd.Put(), nullptr), DD_OK);
    DDSURFACEDESC desc = RgbDesc(720, 480, 24);
    ComPtr<IDirectDrawSurface> surface;
    EXPECT_EQ(dd->CreateSurface(&desc, surface.Put(), nullptr), DDERR_NOCOOPERATIVELEVELSET);
    EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd->SetCooperativeLevel(nullptr, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(dd->CreateSurface(&desc, surface.Put(), nullptr), DD_OK);
}

TEST(DirectDraw, CreateRefusesAggregationAndUnknownDrivers) {
    ComPtr<IDirectDraw> dd;
    GUID driver = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(DirectDrawCreate(&driver, dd.Put(), nullptr), DDERR_INVALIDDIRECTDRAWGUID);
    EXPECT_FALSE(dd);
    IUnknown* outer = reinterpret_cast<IUnknown*>(&driver);
    EXPECT_EQ(DirectDrawCreate(nullptr, dd.Put(), outer), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(DirectDrawCreate(nullptr, nullptr, nullptr), DDERR_INVALIDPARAMS);
}

TEST(DirectDraw, LockIsExclusiveAndHonoursItsRectangle) {
    ComPtr<IDirectDraw> dd = NormalDirectDraw();
    DDSURFACEDESC desc = RgbDesc(8, 4, 24);
    ComPtr<IDirectDrawSurface> surface;
    ASSERT_EQ(dd->CreateSurface(&desc, surface.Put(), nullptr), DD_OK);
    DDSURFACEDESC whole{}, part{};
    whole.dwSize = part.dwSize = sizeof whole;
    ASSERT_EQ(surface->Lock(nullptr, &whole, 0, nullptr), DD_OK);
    EXPECT_EQ(surface->Lock(nullptr, &part, 0, nullptr), DDERR_SURFACEBUSY);
    ASSERT_EQ(surface->Unlock(whole.lpSurface), DD_OK);
    RECT rect{2, 1, 5, 3};
    ASSERT_EQ(surface->Lock(&rect, &part, 0, nullptr), DD_OK);
    EXPECT_EQ(static_cast<BYTE*>(part.lpSurface), static_cast<BYTE*>(whole.lpSurface) + 1 * 24 + 2 * 3);
    EXPECT_EQ(surface->Unlock(whole.lpSurface), DDERR_INVALIDPARAMS);
    EXPECT_EQ(surface->Unlock(part.lpSurface), DD_OK);
    RECT outside{0, 0, 9, 4};
    EXPECT_EQ(surface->Lock(&outside, &part, 0, nullptr), DDERR_INVALIDRECT);
    DDSURFACEDESC small{};
    small.dwSize = 12;
    EXPECT_EQ(surface->Lock(nullptr, &small, 0, nullptr), DDERR_INVALIDPARAMS);
}

// A new surface is black, whatever the memory it was given held before: each is filled and let
// go before the next is made.
TEST(DirectDraw, ANewSurfaceIsBlack) {
    ComPtr<IDirectDraw> dd = NormalDirectDraw();
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        DDSURFACEDESC desc = RgbDesc(16, 16, 32);
        ComPtr<IDirectDrawSurface> surface;
        ASSERT_EQ(dd->CreateSurface(&desc, surface.Put(), nullptr), DD_OK);
        DDSURFACEDESC locked{};
        locked.dwSize = sizeof locked;
        ASSERT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DD_OK);
        auto* pixels = static_cast<BYTE*>(locked.lpSurface);
        EXPECT_TRUE(std::all_of(pixels, pixels + 64 * 16, [](BYTE b) { return b == 0; }));
        std::memset(pixels, 0x5A, 64 * 16);
        EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
    }
}

// A surface ends with its DirectDraw object; memory a lock handed out stays until the unlock.
TEST(DirectDraw, SurfacesEndWithTheirDirectDrawObject) {
    ComPtr<IDirectDraw> dd = NormalDirectDraw();
    DDSURFACEDESC desc = RgbDesc(16, 16, 32);
    ComPtr<IDirectDrawSurface> kept, locked;
    ASSERT_EQ(dd->CreateSurface(&desc, kept.Put(), nullptr), DD_OK);
    ASSERT_EQ(dd->CreateSurface(&desc, locked.Put(), nullptr), DD_OK);
    DDSURFACEDESC lockedDesc{};
    lockedDesc.dwSize = sizeof lockedDesc;
    ASSERT_EQ(locked->Lock(nullptr, &lockedDesc, 0, nullptr), DD_OK);
    dd.Reset();
    std::memset(lockedDesc.lpSurface, 1, 16 * 64);  // still the caller's until the unlock
    EXPECT_EQ(locked->Unlock(nullptr), DD_OK);
    EXPECT_EQ(locked->Unlock(nullptr), DDERR_INVALIDOBJECT);
    DDSURFACEDESC got{};
    got.dwSize = sizeof got;
    EXPECT_EQ(kept->Lock(nullptr, &got, 0, nullptr), DDERR_INVALIDOBJECT);
    EXPECT_EQ(kept->IsLost(), DDERR_INVALIDOBJECT);
}

// A block laid out as the surface's rows is taken in exchange for the surface's own, and only
// then: a locked or lost surface, or a block of other rows, leaves both as they were.
TEST(DirectDraw, ASurfaceExchangesItsPixelsOnlyForABlockOfItsRowsWhileUnlocked) {
    struct Case {
        const char* name;
        LONG pitch;
        DWORD height;
        bool lock, lose;
        HRESULT want;
    };
    const Case cases[] = {
        {"its rows", 64, 16, false, false, S_OK},
        {"another pitch", 60, 16, false, false, S_FALSE},
        {"fewer rows", 64, 15, false, false, S_FALSE},
        {"locked", 64, 16, true, false, S_FALSE},
        {"lost with its DirectDraw object", 64, 16, false, true, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IDirectDraw> dd = NormalDirectDraw();
        DDSURFACEDESC desc = RgbDesc(16, 16, 32);
        ComPtr<IDirectDrawSurface> surface;
        ASSERT_EQ(dd->CreateSurface(&desc, surface.Put(), nullptr), DD_OK);
        ComPtr<dvddraw::ISurfacePixels> exchange;
        ASSERT_EQ(surface->QueryInterface(dvddraw::IID_ISurfacePixels, exchange.PutVoid()), S_OK);
        DDSURFACEDESC locked{};
        locked.dwSize = sizeof locked;
        if (c.lock) {
            ASSERT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DD_OK);
        }
        if (c.lose) dd.Reset();
        dvddraw::PixelBlock block = dvddraw::NewPixels(64 * 16);
        std::memset(block.get(), 0x7E, 64 * 16);
        const BYTE* given = block.get();
        EXPECT_EQ(exchange->ExchangePixels(&block, c.pitch, c.height), c.want);
        EXPECT_EQ(block.get() == given, c.want != S_OK);
        if (c.lock) {
            EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
        }
        if (c.want == S_OK) {
            // The surface shows the block's pixels; the block holds the new surface's zeros.
            ASSERT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DD_OK);
            EXPECT_EQ(locked.lpSurface, given);
            EXPECT_EQ(static_cast<const BYTE*>(locked.lpSurface)[64 * 16 - 1], 0x7E);
            EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
            EXPECT_NE(block.get(), nullptr);
        }
    }
}

}  // namespace
