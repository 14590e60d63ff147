// CVideoCorse: the filter's video output stream (pin 0, "Video Out"). It offers RGB24 at
// 720 x 480 and asks for one buffer of one frame; each frame that DeliverVideoFrame hands
// over becomes one sample, a sync point stamped with its slot as stream and media times.
//
// Threads: the negotiation methods run under the filter's state lock; streaming is
// CFeedStream's.
//
// The name (and CAudioCorse's) is the suite's own, spelling and all: the streams' diagnostics
// print it ("CVideoCorse ThreadCreate"), and hosts and their users know the streams by it.
#pragma once

#include "feed/feed_stream.h"

class CVideoCorse : public CFeedStream {
public:
    CVideoCorse(HRESULT* phr, CSource* filter, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    void StampSample(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME end,
                     LONG length) override;
    // One frame of the connected picture, even when the allocator granted a larger buffer.
    LONG SampleCapacity(IMediaSample* sample) override;

private:
    LONG m_frameHeight;
    LONG m_frameWidth;
    // Set when the buffers are decided, before streaming starts; read by the streaming thread.
    LONG m_frameBytes = 0;
};
