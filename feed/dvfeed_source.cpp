#include "feed/dvfeed_source.h"

#include "feed/audio_corse.h"
#include "feed/delivery_state.h"
#include "feed/video_corse.h"

#include <new>
#include <string.h>

namespace {

// The host leaves, at the start of its audio block, the address of a word holding the
// address of the sound bytes; either may be null.
const BYTE* SoundBytesOf(const BYTE* audioBlock) {
    const BYTE* holder = nullptr;
    memcpy(&holder, audioBlock, sizeof(holder));
    if (!holder) return nullptr;
    const BYTE* bytes = nullptr;
    memcpy(&bytes, holder, sizeof(bytes));
    return bytes;
}

}  // namespace

CUnknown* CALLBACK CDvFeedSource::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    HRESULT ignored = S_OK;
    if (!phr) phr = &ignored;
    CUnknown* filter = new (std::nothrow) CDvFeedSource(outer, phr);
    if (!filter) *phr = E_OUTOFMEMORY;
    return filter;
}

CDvFeedSource::CDvFeedSource(LPUNKNOWN outer, HRESULT* phr)
    : CSource(nullptr, outer, CLSID_DvFeedSource, phr) {
    ResetDeliveryState();
    CAutoLock lock(pStateLock());
    if (!AdoptStream(new (std::nothrow) CVideoCorse(phr, this, OLESTR("Video Out")), phr)) return;
    AdoptStream(new (std::nothrow) CAudioCorse(phr, this, OLESTR("Audio Out")), phr);
}

CDvFeedSource::~CDvFeedSource() {
    // Streams must not outlive their threads: a filter released while paused stops first.
    Stop();
}

bool CDvFeedSource::AdoptStream(CSourceStream* stream, HRESULT* phr) {
    if (!stream) {
        *phr = E_OUTOFMEMORY;
        return false;
    }
    // A stream that could not enter the pin array is not the filter's to delete later.
    if (FindPinNumber(stream) < 0) {
        delete stream;
        if (SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
        return false;
    }
    return SUCCEEDED(*phr);
}

STDMETHODIMP CDvFeedSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IDvFeedDeliver) return GetInterface(static_cast<IDvFeedDeliver*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CDvFeedSource::DeliverVideoFrame(BYTE* frame, ULONG length, LONG frameLimit) {
    StoreFrameLimit(frameLimit);
    if (frameLimit == 0) {
        // The ending delivery: the caller stops the graph next, which must not cut off what
        // the streams still have to send.
        const HRESULT ended = AwaitStreamsEnded();
        return FAILED(ended) ? ended : S_FALSE;
    }
    if (!frame) return S_FALSE;
    if (length == 0) return E_INVALIDARG;
    // A picture is whole or not at all: a short one would go out with the tail of whatever
    // the buffer held before.
    return g_videoSlot.Accept(frame, length, kDeliveryWaitMs, DeliverySlot::Fit::WholeBuffer);
}

STDMETHODIMP CDvFeedSource::DeliverAudioBlock(BYTE* audio, LONG length, LONG frameLimit) {
    StoreFrameLimit(frameLimit);
    // No sound for this frame: an empty sample keeps the audio stream in step with the video.
    if (length == 0 || length == -1) return g_audioSlot.Accept(nullptr, 0, kDeliveryWaitMs);
    if (length < 0) return E_INVALIDARG;
    if (!audio) return S_FALSE;
    const BYTE* bytes = SoundBytesOf(audio);
    if (!bytes) return S_FALSE;
    return g_audioSlot.Accept(bytes, static_cast<size_t>(length), kDeliveryWaitMs);
}
