// CAudioCorse: the filter's audio output stream (pin 1, "Audio Out"). It offers 16-bit
// stereo PCM at 32000 Hz and asks for one buffer large enough for the longest frame of sound;
// each block that DeliverAudioBlock hands over becomes one sample of exactly the delivered
// bytes, stamped with its slot as stream times.
//
// Threads: the negotiation methods run under the filter's state lock; streaming is
// CFeedStream's.
//
// The name is the suite's own, spelling and all, kept as the stream's diagnostic prints it
// ("CAudioCorse ThreadCreate"); see CVideoCorse.
#pragma once

#include "feed/feed_stream.h"

class CAudioCorse : public CFeedStream {
public:
    CAudioCorse(HRESULT* phr, CSource* filter, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    void StampSample(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME end,
                     LONG length) override;
};
