// CDvFeedSource: the push-source filter the export plug-in creates by CLSID_DvFeedSource. It
// has no source of its own: the plug-in hands it every frame and block of sound through
// IDvFeedDeliver, on the host's thread, and its two streams (video pin 0, audio pin 1) pass
// them downstream on their own threads.
//
// The hand-over state is module-wide (delivery_state.h), so one filter at a time; a new
// filter resets it, so an export that ended its streams with a limit of 0 does not end the
// next filter's streams at once.
#pragma once

#include "feed/dvfeed_deliver.h"

#include <streams.h>

class CDvFeedSource : public CSource, public IDvFeedDeliver {
public:
    // The class factory's creation function: null with E_OUTOFMEMORY at phr when memory is
    // short; a filter whose streams could not be made carries the failure at phr.
    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IDvFeedDeliver. Each stores the limit first (waking both streams when it changed); an
    // accepted delivery waits (at most kDeliveryWaitMs) for its stream's next free sample
    // buffer and becomes exactly that sample. A limit of 0 waits for both ends of stream.
    STDMETHODIMP DeliverVideoFrame(BYTE* frame, ULONG length, LONG frameLimit) override;
    STDMETHODIMP DeliverAudioBlock(BYTE* audio, LONG length, LONG frameLimit) override;

private:
    CDvFeedSource(LPUNKNOWN outer, HRESULT* phr);
    ~CDvFeedSource() override;

    // Takes over a stream just created (null when memory was short); false on failure.
    bool AdoptStream(CSourceStream* stream, HRESULT* phr);
};
