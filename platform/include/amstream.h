// The DirectShow multimedia stream (CLSID_AMMultiMediaStream) for the Linux build: a
// multimedia stream that builds its own filter graph on a file and serves its primary video
// stream into DirectDraw surfaces and its primary audio stream into audio data objects
// (CLSID_AMAudioData).
#pragma once

#include "austream.h"
#include "ddstream.h"
#include "dshow.h"
#include "mmstream.h"

struct IMediaStreamFilter;

// IAMMultiMediaStream::Initialize flags.
enum { AMMSF_NOGRAPHTHREAD = 0x1 };
// IAMMultiMediaStream::AddMediaStream flags.
enum {
    AMMSF_ADDDEFAULTRENDERER = 0x1,
    AMMSF_CREATEPEER = 0x2,
    AMMSF_STOPIFNOSAMPLES = 0x4,
    AMMSF_NOSTALL = 0x8,
};
// IAMMultiMediaStream::OpenFile and OpenMoniker flags.
enum {
    AMMSF_RENDERTYPEMASK = 0x3,
    AMMSF_RENDERTOEXISTING = 0x0,
    AMMSF_RENDERALLSTREAMS = 0x1,
    AMMSF_NORENDER = 0x2,
    AMMSF_NOCLOCK = 0x4,
    AMMSF_RUN = 0x8,
};

struct IAMMultiMediaStream : public IMultiMediaStream {
    // A null graph makes the multimedia stream create its own.
    STDMETHOD(Initialize)(STREAM_TYPE type, DWORD flags, IGraphBuilder* graph) PURE;
    // The graph supports IMediaPosition and IMediaSeeking; positioning it moves every stream.
    STDMETHOD(GetFilterGraph)(IGraphBuilder** graph) PURE;
    STDMETHOD(GetFilter)(IMediaStreamFilter** filter) PURE;
    // For MSPID_PrimaryVideo `streamObject` may be the IDirectDraw the stream's surfaces come
    // from (null: the stream creates one); for MSPID_PrimaryAudio it is null.
    STDMETHOD(AddMediaStream)(IUnknown* streamObject, const MSPID* purpose, DWORD flags,
                              IMediaStream** stream) PURE;
    STDMETHOD(OpenFile)(LPCWSTR path, DWORD flags) PURE;
    STDMETHOD(OpenMoniker)(IBindCtx* context, IMoniker* moniker, DWORD flags) PURE;
    STDMETHOD(Render)(DWORD flags) PURE;
};

EXTERN_C DV_PLATFORM_API const IID IID_IAMMultiMediaStream;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_AMMultiMediaStream;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_AMAudioData;
