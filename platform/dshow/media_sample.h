// One buffer of a memory allocator as the streaming filters see it. The allocator owns the
// sample object and its memory; the sample's COM references only track the filters holding it,
// and the last Release hands it back to the allocator (IMemAllocator::ReleaseBuffer).
// Thread-safe: the properties are guarded by the sample's own lock.
#pragma once

#include <dshow.h>

#include <atomic>
#include <mutex>

#include "platform/support/single_interface_object.h"

namespace dvdshow {

class MediaSample final : public dvsupport::SingleInterfaceObject<IMediaSample> {
public:
    // `owner` is the allocator that hands the sample out; `buffer` stays valid until the
    // owner destroys the sample.
    MediaSample(IMemAllocator* owner, BYTE* buffer, long size);
    ~MediaSample();
    MediaSample(const MediaSample&) = delete;
    MediaSample& operator=(const MediaSample&) = delete;

    // Called by the owner under its lock: a sample leaving the free list has one reference
    // and the properties of a fresh buffer.
    void PrepareForHandOut();

    // IMediaSample
    STDMETHODIMP GetPointer(BYTE** buffer) override;
    STDMETHODIMP_(long) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL sync) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL preroll) override;
    STDMETHODIMP_(long) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(long length) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** mt) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* end) override;

private:
    // The last Release hands the sample back to its owner. After ReleaseBuffer the owner may be
    // gone (it drops the reference the sample held on it), so nothing of this object is touched
    // afterwards.
    void LastReleased() override { owner_->ReleaseBuffer(this); }
    void ClearPropertiesLocked();

    IMemAllocator* const owner_;  // not a reference: the allocator outlives its samples
    BYTE* const buffer_;
    const long size_;

    std::mutex lock_;
    long actualLength_;
    bool syncPoint_ = false;
    bool preroll_ = false;
    bool discontinuity_ = false;
    bool startValid_ = false;
    bool stopValid_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = 0;
    bool mediaTimeValid_ = false;
    LONGLONG mediaStart_ = 0;
    LONGLONG mediaStop_ = 0;
    AM_MEDIA_TYPE* type_ = nullptr;  // task memory; set only when the type changed
};

}  // namespace dvdshow
