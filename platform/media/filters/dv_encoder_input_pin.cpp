#include "platform/media/filters/dv_encoder_input_pin.h"

#include "common/dv_facts.h"
#include "platform/media/filters/dv_video_encoder.h"
#include "platform/media/filters/media_settings.h"

using dvmedia::RgbKind;
using dvmedia::RgbVideoFormat;

namespace {

// Offered in this order; the first is what the export's source produces.
constexpr RgbKind kOfferedKinds[] = {RgbKind::Rgb24, RgbKind::Rgb32};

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

HRESULT CDvEncoderInputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    int index = 0;
    for (RgbKind kind : kOfferedKinds) {
        if (!KindAccepted(kind)) continue;
        if (index++ != position) continue;
        RgbVideoFormat format;
        format.kind = kind;
        format.width = dv::kNtsc.width;
        format.height = dv::kNtsc.height;
        format.bottomUp = true;
        format.avgTimePerFrame = dv::kNtsc.avgTimePerFrame;
        std::vector<uint8_t> block = dvmedia::MakeRgbVideoInfo(format);
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Video);
        mt->SetSubtype(&dvmedia::SubtypeOf(kind));
        mt->SetFormatType(&FORMAT_VideoInfo);
        mt->SetTemporalCompression(FALSE);
        mt->SetSampleSize(static_cast<ULONG>(format.ImageBytes()));
        if (!mt->SetFormat(block.data(), static_cast<ULONG>(block.size()))) return E_OUTOFMEMORY;
        return S_OK;
    }
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT CDvEncoderInputPin::SetMediaType(const CMediaType* mt) {
    RgbVideoFormat format;
    if (!dvmedia::ReadRgbVideoType(*mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (SUCCEEDED(hr)) m_encoder->SetInputFormat(format);
    return hr;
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
