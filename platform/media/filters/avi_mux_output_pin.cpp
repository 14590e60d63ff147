#include "platform/media/filters/avi_mux_output_pin.h"

#include <algorithm>

#include "platform/media/filters/avi_mux.h"

namespace {

// A DV frame and its chunk header fit in one sample; index and header writes are split.
constexpr long kSampleBytes = 256 * 1024;

}  // namespace

CAviMuxOutputPin::CAviMuxOutputPin(CAviMux* mux, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(TEXT("AVI mux output"), mux, lock, phr, u"AVI Out") {}

HRESULT CAviMuxOutputPin::CheckMediaType(const CMediaType* mt) {
    if (mt == nullptr || mt->majortype != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
    if (mt->subtype != MEDIASUBTYPE_Avi && mt->subtype != MEDIASUBTYPE_NULL) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CAviMuxOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&MEDIASUBTYPE_Avi);
    mt->SetFormatType(&FORMAT_None);
    mt->SetTemporalCompression(FALSE);
    mt->SetVariableSize();
    return S_OK;
}

HRESULT CAviMuxOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = std::max<long>(request->cBuffers, 2);
    request->cbBuffer = std::max<long>(request->cbBuffer, kSampleBytes);
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cbBuffer <= 0 || actual.cBuffers < 1) return E_FAIL;
    m_sampleBytes = actual.cbBuffer;
    return S_OK;
}
