#include "platform/media/filters/colour_converter_pins.h"

#include <algorithm>

#include "platform/media/filters/colour_converter.h"

using dvmedia::RgbKind;
using dvmedia::RgbVideoFormat;

namespace {

constexpr RgbKind kOutputKinds[] = {RgbKind::Rgb32, RgbKind::Rgb24};

}  // namespace

CColourInputPin::CColourInputPin(CColourConverter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("Colour converter input"), filter, lock, phr, u"Input"), m_converter(filter) {}

HRESULT CColourInputPin::CheckMediaType(const CMediaType* mt) {
    RgbVideoFormat format;
    return mt != nullptr && dvmedia::ReadRgbVideoType(*mt, &format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CColourInputPin::SetMediaType(const CMediaType* mt) {
    RgbVideoFormat format;
    if (!dvmedia::ReadRgbVideoType(*mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (SUCCEEDED(hr)) m_converter->SetInputFormat(&format);
    return hr;
}

HRESULT CColourInputPin::BreakConnect() {
    m_converter->SetInputFormat(nullptr);
    return CBaseInputPin::BreakConnect();
}

STDMETHODIMP CColourInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return m_converter->Convert(sample);
}

STDMETHODIMP CColourInputPin::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    return m_converter->EndOfInput();
}

STDMETHODIMP CColourInputPin::BeginFlush() {
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) return hr;
    return m_converter->Output()->DeliverBeginFlush();
}

STDMETHODIMP CColourInputPin::EndFlush() {
    const HRESULT hr = m_converter->Output()->DeliverEndFlush();
    const HRESULT base = CBaseInputPin::EndFlush();
    return FAILED(hr) ? hr : base;
}

STDMETHODIMP CColourInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    return m_converter->Output()->DeliverNewSegment(start, stop, rate);
}

CColourOutputPin::CColourOutputPin(CColourConverter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(TEXT("Colour converter output"), filter, lock, phr, u"XForm Out"),
      m_converter(filter) {}

HRESULT CColourOutputPin::CheckConnect(IPin* pin) {
    RgbVideoFormat input;
    if (!m_converter->InputFormat(&input)) return VFW_E_NOT_CONNECTED;   // the size comes from upstream
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CColourOutputPin::CheckMediaType(const CMediaType* mt) {
    RgbVideoFormat format;
    if (mt == nullptr || !dvmedia::ReadRgbVideoType(*mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    return m_converter->OutputFits(format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CColourOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    RgbVideoFormat input;
    if (!m_converter->InputFormat(&input)) return VFW_E_NOT_CONNECTED;
    if (position >= static_cast<int>(std::size(kOutputKinds))) return VFW_S_NO_MORE_ITEMS;
    RgbVideoFormat format = input;
    format.kind = kOutputKinds[position];
    std::vector<uint8_t> block = dvmedia::MakeRgbVideoInfo(format);
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&dvmedia::SubtypeOf(format.kind));
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetTemporalCompression(FALSE);
    mt->SetSampleSize(static_cast<ULONG>(format.ImageBytes()));
    if (!mt->SetFormat(block.data(), static_cast<ULONG>(block.size()))) return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CColourOutputPin::SetMediaType(const CMediaType* mt) {
    RgbVideoFormat format;
    if (!dvmedia::ReadRgbVideoType(*mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = CBaseOutputPin::SetMediaType(mt);
    if (SUCCEEDED(hr)) m_converter->SetOutputFormat(format);
    return hr;
}

HRESULT CColourOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    RgbVideoFormat format;
    if (!dvmedia::ReadRgbVideoType(CurrentMediaType(), &format)) return VFW_E_NOT_CONNECTED;
    const long bytes = static_cast<long>(format.ImageBytes());
    request->cBuffers = std::max<long>(request->cBuffers, 1);
    request->cbBuffer = std::max<long>(request->cbBuffer, bytes);
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= bytes && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}
