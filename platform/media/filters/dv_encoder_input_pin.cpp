#include "platform/media/filters/dv_encoder_input_pin.h"

#include "common/dv_facts.h"
#include "platform/media/filters/dv_video_encoder.h"
#include "platform/media/filters/media_settings.h"
#include "platform/media/filters/roomy_allocator.h"

using dvmedia::RgbKind;
using dvmedia::RgbVideoFormat;

namespace {

bool KindAccepted(RgbKind kind) {
    if (dvmedia::DvEncoderInputIsRgb32Only()) return kind == RgbKind::Rgb32;
    return kind == RgbKind::Rgb24 || kind == RgbKind::Rgb32;
}

}  // namespace

CDvEncoderInputPin::CDvEncoderInputPin(CDvVideoEncoder* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("DV encoder input"), filter, lock, phr, u"Input"), m_encoder(filter) {}

HRESULT CDvEncoderInputPin::CheckMediaType(const CMediaType* mt) {
    RgbVideoFormat format;
    if (mt == nullptr || !dvmedia::ReadRgbVideoType(*mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (!KindAccepted(format.kind)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (format.width != dv::kNtsc.width || format.height != dv::kNtsc.height) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CDvEncoderInputPin::GetMediaType(int position, CMediaType*) {
    // No proposals: an upstream pin that takes any RGB layout (the export's source does)
    // would accept ours and then fill it with its own, and a converter that intelligent
    // connection should insert would never be.
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CDvEncoderInputPin::SetMediaType(const CMediaType* mt) {
    RgbVideoFormat format;
    if (!dvmedia::ReadRgbVideoType(*mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (SUCCEEDED(hr)) m_encoder->SetInputFormat(format);
    return hr;
}

STDMETHODIMP CDvEncoderInputPin::GetAllocator(IMemAllocator** allocator) {
    if (allocator == nullptr) return E_POINTER;
    *allocator = nullptr;
    CAutoLock lock(m_pLock);
    if (m_pAllocator == nullptr) {
        m_pAllocator = dvmedia::RoomyAllocator::Create(m_encoder->PicturesHeld() + 1).Detach();
        if (m_pAllocator == nullptr) return E_OUTOFMEMORY;
    }
    *allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CDvEncoderInputPin::Receive(IMediaSample* sample) {
    return m_encoder->ReceiveFrame(sample);
}

STDMETHODIMP CDvEncoderInputPin::EndOfStream() { return m_encoder->EndOfInput(); }

STDMETHODIMP CDvEncoderInputPin::BeginFlush() {
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) return hr;
    return m_encoder->BeginFlushing();
}

STDMETHODIMP CDvEncoderInputPin::EndFlush() {
    const HRESULT hr = m_encoder->EndFlushing();
    const HRESULT base = CBaseInputPin::EndFlush();
    return FAILED(hr) ? hr : base;
}

STDMETHODIMP CDvEncoderInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    return m_encoder->NewSegmentDownstream(start, stop, rate);
}
