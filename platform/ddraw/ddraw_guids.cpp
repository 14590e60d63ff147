// DirectDraw's interface identifiers, with the values Microsoft documents for them.
#include <ddraw.h>

#define DV_DEFINE_GUID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
    EXTERN_C const GUID name = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}

// {6C14DB8x-A733-11CE-A521-0020AF0BE560}
#define DV_DEFINE_DDRAW_GUID(name, d1) \
    DV_DEFINE_GUID(name, d1, 0xA733, 0x11CE, 0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60)

DV_DEFINE_DDRAW_GUID(IID_IDirectDraw, 0x6C14DB80);
DV_DEFINE_DDRAW_GUID(IID_IDirectDrawSurface, 0x6C14DB81);
