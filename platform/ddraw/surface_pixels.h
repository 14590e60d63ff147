// The platform's own surfaces take a whole picture by exchange: a stream that has decoded a
// frame into a block laid out as the surface's pixels hands the block over instead of copying
// its rows in, and gets the surface's former block back to decode a later frame into. A
// private interface of the platform's: no application asks for it.
#pragma once

#include <ddraw.h>

#include <cstdlib>
#include <memory>

namespace dvddraw {

struct FreePixels {
    void operator()(BYTE* p) const { std::free(p); }
};
// Pixels as a surface holds them.
using PixelBlock = std::unique_ptr<BYTE, FreePixels>;

// `bytes` not yet written (null when there is no memory): a surface clears its own at the first
// lock, a lane writes a whole picture into its own before it is shown.
inline PixelBlock NewPixels(size_t bytes) { return PixelBlock(static_cast<BYTE*>(std::malloc(bytes ? bytes : 1))); }

// The platform's own identifier, of no system's: each module that asks has its copy.
inline constexpr IID IID_ISurfacePixels = {0x3D5C2A61, 0x8E0B, 0x4F7A, {0x9C, 0x41, 0x6B, 0x2E, 0x1F, 0x70, 0xD3, 0x58}};

struct ISurfacePixels : IUnknown {
    // S_OK with the surface's pixels and `*block` swapped, when the surface is unlocked and
    // not lost and holds `height` rows `pitch` bytes apart; S_FALSE, nothing changed, when not.
    // `*block` must hold a whole picture; what comes back may hold anything.
    virtual HRESULT STDMETHODCALLTYPE ExchangePixels(PixelBlock* block, LONG pitch, DWORD height) = 0;
};

}  // namespace dvddraw
