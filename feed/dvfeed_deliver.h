// The private interface through which the export plug-in hands rendered pictures and sound to
// the DvFeed source filter, and the identifiers both modules are built with.
#pragma once

#include <windows.h>
#include <objbase.h>

// {6C0E3B51-9F2A-4D8E-B7A3-2E5D1C4F8A90}
inline const CLSID CLSID_DvFeedSource = {
    0x6c0e3b51, 0x9f2a, 0x4d8e, {0xb7, 0xa3, 0x2e, 0x5d, 0x1c, 0x4f, 0x8a, 0x90}};
// {A3F1D2C4-5B6E-4F70-8192-A3B4C5D6E7F8}
inline const IID IID_IDvFeedDeliver = {
    0xa3f1d2c4, 0x5b6e, 0x4f70, {0x81, 0x92, 0xa3, 0xb4, 0xc5, 0xd6, 0xe7, 0xf8}};

// A delivery copied only part of what it was given: the target held fewer bytes.
#define DVFEED_S_TRUNCATED MAKE_HRESULT(0, FACILITY_ITF, 0x0201)

// Called on the host's thread; each method returns once its data has been copied into the
// stream's sample (or refused), so the caller may reuse its buffers at once.
struct IDvFeedDeliver : public IUnknown {
    // Copies `length` bytes of `frame` into the video stream's next sample. `frameLimit` is
    // the count of samples after which the streams end; 0 ends them now.
    STDMETHOD(DeliverVideoFrame)(BYTE* frame, ULONG length, LONG frameLimit) PURE;
    // `audio` points to a pointer to a pointer to the PCM bytes. A length of 0 or -1 copies
    // nothing.
    STDMETHOD(DeliverAudioBlock)(BYTE* audio, LONG length, LONG frameLimit) PURE;
};
