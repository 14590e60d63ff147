#include "platform/media/filters/colour_converter.h"

#include <new>

#include "common/com_ptr.h"
#include "platform/media/filters/rgb_converter.h"

using dvmedia::RgbVideoFormat;

CColourConverter::CColourConverter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("Color Space Converter"), outer, &m_filterLock, CLSID_Colour) {
    m_input.reset(new (std::nothrow) CColourInputPin(this, &m_filterLock, phr));
    m_output.reset(new (std::nothrow) CColourOutputPin(this, &m_filterLock, phr));
    if (!m_input || !m_output) *phr = E_OUTOFMEMORY;
}

CColourConverter::~CColourConverter() = default;

CBasePin* CColourConverter::GetPin(int n) {
    if (n == 0) return m_input.get();
    if (n == 1) return m_output.get();
    return nullptr;
}

STDMETHODIMP CColourConverter::Stop() {
    CAutoLock lock(&m_filterLock);
    const HRESULT hr = CBaseFilter::Stop();   // decommits both allocators: a blocked Receive returns
    CAutoLock receiving(&m_receiveLock);
    return hr;
}

bool CColourConverter::InputFormat(RgbVideoFormat* format) {
    CAutoLock lock(&m_filterLock);
    if (!m_inputKnown) return false;
    *format = m_in;
    return true;
}

void CColourConverter::SetInputFormat(const RgbVideoFormat* format) {
    CAutoLock lock(&m_filterLock);
    m_inputKnown = format != nullptr;
    if (format != nullptr) m_in = *format;
}

void CColourConverter::SetOutputFormat(const RgbVideoFormat& format) {
    CAutoLock lock(&m_filterLock);
    m_out = format;
}

bool CColourConverter::OutputFits(const RgbVideoFormat& output) {
    CAutoLock lock(&m_filterLock);
    if (!m_inputKnown) return false;
    if (output.kind != dvmedia::RgbKind::Rgb24 && output.kind != dvmedia::RgbKind::Rgb32) return false;
    return output.width == m_in.width && output.height == m_in.height;
}

HRESULT CColourConverter::Convert(IMediaSample* sample) {
    CAutoLock lock(&m_receiveLock);
    ComPtr<IMediaSample> out;
    HRESULT hr = m_output->GetDeliveryBuffer(out.Put(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    hr = ConvertInto(sample, out.Get());
    if (SUCCEEDED(hr)) hr = m_output->Deliver(out.Get());
    return hr;
}

HRESULT CColourConverter::ConvertInto(IMediaSample* in, IMediaSample* out) {
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    if (FAILED(in->GetPointer(&source)) || FAILED(out->GetPointer(&target))) return E_POINTER;
    if (in->GetActualDataLength() < m_in.ImageBytes()) return VFW_E_BUFFER_UNDERFLOW;
    if (out->GetSize() < m_out.ImageBytes()) return VFW_E_BUFFER_OVERFLOW;
    const dvmedia::RgbImageView view{source, m_in.width, m_in.height, m_in.Stride(), m_in.bottomUp, m_in.kind};
    const dvmedia::RgbImageTarget into{target, m_out.width, m_out.height, m_out.Stride(), m_out.bottomUp, m_out.kind};
    if (!dvmedia::ConvertRgbImage(view, into)) return E_UNEXPECTED;
    out->SetActualDataLength(static_cast<long>(m_out.ImageBytes()));
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = in->GetTime(&start, &stop);
    if (timed == S_OK) out->SetTime(&start, &stop);
    else if (timed == VFW_S_NO_STOP_TIME) out->SetTime(&start, nullptr);
    else out->SetTime(nullptr, nullptr);
    out->SetSyncPoint(in->IsSyncPoint() == S_OK);
    out->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
    out->SetPreroll(in->IsPreroll() == S_OK);
    return S_OK;
}

HRESULT CColourConverter::EndOfInput() {
    CAutoLock lock(&m_receiveLock);
    return m_output->DeliverEndOfStream();
}
