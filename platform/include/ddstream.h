// The DirectDraw media stream of a multimedia stream: samples that are DirectDraw surfaces.
#pragma once

#include "ddraw.h"
#include "mmstream.h"

struct IDirectDrawMediaStream;
struct IDirectDrawStreamSample;

// IDirectDrawMediaStream::GetFormat flags.
enum { DDSFF_PROGRESSIVERENDER = 0x1 };

struct IDirectDrawMediaStream : public IMediaStream {
    STDMETHOD(GetFormat)(DDSURFACEDESC* current, IDirectDrawPalette** palette,
                         DDSURFACEDESC* desired, DWORD* flags) PURE;
    STDMETHOD(SetFormat)(const DDSURFACEDESC* format, IDirectDrawPalette* palette) PURE;
    STDMETHOD(GetDirectDraw)(IDirectDraw** directDraw) PURE;
    STDMETHOD(SetDirectDraw)(IDirectDraw* directDraw) PURE;
    // A sample drawing into `surface` (null: one the stream creates), into `rect` of it (null:
    // the whole surface). The sample holds a reference on the surface.
    STDMETHOD(CreateSample)(IDirectDrawSurface* surface, const RECT* rect, DWORD flags,
                            IDirectDrawStreamSample** sample) PURE;
    STDMETHOD(GetTimePerFrame)(STREAM_TIME* frameTime) PURE;
};

struct IDirectDrawStreamSample : public IStreamSample {
    STDMETHOD(GetSurface)(IDirectDrawSurface** surface, RECT* rect) PURE;
    STDMETHOD(SetRect)(const RECT* rect) PURE;
};

EXTERN_C DV_PLATFORM_API const IID IID_IDirectDrawMediaStream;
EXTERN_C DV_PLATFORM_API const IID IID_IDirectDrawStreamSample;
