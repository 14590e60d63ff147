#include "platform/media/filters/dv_encoder_output_pin.h"

#include <algorithm>

#include "common/dv_facts.h"
#include "platform/media/filters/dv_video_encoder.h"
#include "platform/media/filters/video_media_types.h"

CDvEncoderOutputPin::CDvEncoderOutputPin(CDvVideoEncoder* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(TEXT("DV encoder output"), filter, lock, phr, u"Output") {}

HRESULT CDvEncoderOutputPin::CheckMediaType(const CMediaType* mt) {
    dvmedia::DvVideoFormat format;
    if (mt == nullptr || !dvmedia::ReadDvVideoType(*mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (format.height != dv::kNtsc.height) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CDvEncoderOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    VIDEOINFOHEADER vih = dvmedia::MakeNtscDvVideoInfo();
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&MEDIASUBTYPE_dvsd);
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetTemporalCompression(FALSE);
    mt->SetSampleSize(static_cast<ULONG>(dv::kNtsc.bytesPerFrame));
    if (!mt->SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof vih)) return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CDvEncoderOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // The pipeline's sink fills one sample at a time; a spare lets the next frame's copy
    // start while downstream still holds the previous one.
    request->cBuffers = std::max<long>(request->cBuffers, 2);
    request->cbBuffer = std::max<long>(request->cbBuffer, dv::kNtsc.bytesPerFrame);
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cbBuffer < dv::kNtsc.bytesPerFrame || actual.cBuffers < 1) return E_FAIL;
    return S_OK;
}
