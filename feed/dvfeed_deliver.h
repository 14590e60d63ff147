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

// Called on the host's thread. Each method first stores `frameLimit` (the count of samples
// after which both streams end; 0 ends them now, -1 never) and then waits, at most 10 s,
// until its stream offers a free sample buffer; the data is copied into it and becomes
// exactly one sample. When a method returns, the data has been copied (or refused), so the
// caller may reuse its buffers at once.
//
// Results: S_OK; DVFEED_S_TRUNCATED when the data was longer than the sample buffer (only
// the buffer's size was copied); S_FALSE for data the method does not take (nothing copied);
// VFW_E_WRONG_STATE when the stream is not streaming, has reached the limit or has ended
// (downstream refused a sample); VFW_E_TIMEOUT when no buffer came free in time;
// E_INVALIDARG for an impossible length.
struct IDvFeedDeliver : public IUnknown {
    // Copies `length` bytes of `frame` into the video stream's next sample, which must be
    // filled whole: a shorter frame is refused (E_INVALIDARG). A null frame copies nothing
    // (S_FALSE). A limit of 0 is the ending delivery: nothing is copied, both streams end,
    // and the call returns once both have sent every sample and their end of stream
    // downstream (S_FALSE), with the failure that kept a stream from it, or with
    // VFW_E_TIMEOUT after 30 s per stream.
    STDMETHOD(DeliverVideoFrame)(BYTE* frame, ULONG length, LONG frameLimit) PURE;
    // `audio` points to a pointer to a pointer to the PCM bytes; the sample carries exactly
    // the bytes delivered. A length of 0 or -1 delivers an empty sample and reads nothing
    // through `audio`; a null `audio` (or a null pointer on the way) copies nothing (S_FALSE).
    STDMETHOD(DeliverAudioBlock)(BYTE* audio, LONG length, LONG frameLimit) PURE;
};
