#include "platform/support/system_libraries.h"
#include "platform/dshow/media_sample.h"

#include "platform/dshow/media_type_util.h"

namespace dvdshow {

MediaSample::MediaSample(IMemAllocator* owner, BYTE* buffer, long size)
    : SingleInterfaceObject(IID_IMediaSample, nullptr, &dvsupport::kFilterGraphLibrary),
      owner_(owner),
      buffer_(buffer),
      size_(size),
      actualLength_(size) {
    ResetReferences(0);  // on the free list until the owner hands it out
}

MediaSample::~MediaSample() { DeleteMediaTypeCopy(type_); }

void MediaSample::PrepareForHandOut() {
    std::lock_guard<std::mutex> guard(lock_);
    ClearPropertiesLocked();
    ResetReferences(1);
}

void MediaSample::ClearPropertiesLocked() {
    actualLength_ = size_;
    syncPoint_ = preroll_ = discontinuity_ = false;
    startValid_ = stopValid_ = mediaTimeValid_ = false;
    start_ = stop_ = mediaStart_ = mediaStop_ = 0;
    DeleteMediaTypeCopy(type_);
    type_ = nullptr;
}

STDMETHODIMP MediaSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

STDMETHODIMP_(long) MediaSample::GetSize() { return size_; }

STDMETHODIMP MediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!start || !end) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!startValid_) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    if (!stopValid_) {
        // Documented: with no stop time the end reads as one unit after the start.
        *end = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *end = stop_;
    return S_OK;
}

STDMETHODIMP MediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    std::lock_guard<std::mutex> guard(lock_);
    startValid_ = start != nullptr;
    stopValid_ = start != nullptr && end != nullptr;
    start_ = startValid_ ? *start : 0;
    stop_ = stopValid_ ? *end : 0;
    return S_OK;
}

STDMETHODIMP MediaSample::IsSyncPoint() {
    std::lock_guard<std::mutex> guard(lock_);
    return syncPoint_ ? S_OK : S_FALSE;
}

STDMETHODIMP MediaSample::SetSyncPoint(BOOL sync) {
    std::lock_guard<std::mutex> guard(lock_);
    syncPoint_ = sync != FALSE;
    return S_OK;
}

STDMETHODIMP MediaSample::IsPreroll() {
    std::lock_guard<std::mutex> guard(lock_);
    return preroll_ ? S_OK : S_FALSE;
}

STDMETHODIMP MediaSample::SetPreroll(BOOL preroll) {
    std::lock_guard<std::mutex> guard(lock_);
    preroll_ = preroll != FALSE;
    return S_OK;
}

STDMETHODIMP_(long) MediaSample::GetActualDataLength() {
    std::lock_guard<std::mutex> guard(lock_);
    return actualLength_;
}

STDMETHODIMP MediaSample::SetActualDataLength(long length) {
    if (length < 0) return E_INVALIDARG;
    if (length > size_) return VFW_E_BUFFER_OVERFLOW;
    std::lock_guard<std::mutex> guard(lock_);
    actualLength_ = length;
    return S_OK;
}

STDMETHODIMP MediaSample::GetMediaType(AM_MEDIA_TYPE** mt) {
    if (!mt) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *mt = nullptr;
    if (!type_) return S_FALSE;  // the type has not changed since the previous sample
    *mt = CreateMediaTypeCopy(*type_);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP MediaSample::SetMediaType(AM_MEDIA_TYPE* mt) {
    AM_MEDIA_TYPE* copy = nullptr;
    if (mt) {
        copy = CreateMediaTypeCopy(*mt);
        if (!copy) return E_OUTOFMEMORY;
    }
    std::lock_guard<std::mutex> guard(lock_);
    DeleteMediaTypeCopy(type_);
    type_ = copy;
    return S_OK;
}

STDMETHODIMP MediaSample::IsDiscontinuity() {
    std::lock_guard<std::mutex> guard(lock_);
    return discontinuity_ ? S_OK : S_FALSE;
}

STDMETHODIMP MediaSample::SetDiscontinuity(BOOL discontinuity) {
    std::lock_guard<std::mutex> guard(lock_);
    discontinuity_ = discontinuity != FALSE;
    return S_OK;
}

STDMETHODIMP MediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!start || !end) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!mediaTimeValid_) return VFW_E_MEDIA_TIME_NOT_SET;
    *start = mediaStart_;
    *end = mediaStop_;
    return S_OK;
}

STDMETHODIMP MediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!start) {
        mediaTimeValid_ = false;  // documented way to clear the media times
        return S_OK;
    }
    if (!end) return E_POINTER;
    mediaTimeValid_ = true;
    mediaStart_ = *start;
    mediaStop_ = *end;
    return S_OK;
}

}  // namespace dvdshow
