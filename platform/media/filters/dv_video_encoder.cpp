#include "platform/media/filters/dv_video_encoder.h"

#include <cstring>
#include <new>
#include <string>

#include "common/com_ptr.h"
#include "common/dv_facts.h"
#include "platform/media/dvenc/dv_result.h"
#include "platform/support/errno_map.h"

using dvmedia::DvEncodePipeline;
using dvmedia::RgbPicture;

CDvVideoEncoder::CDvVideoEncoder(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("DV Video Encoder"), outer, &m_filterLock, CLSID_DVVideoEnc) {
    m_input.reset(new (std::nothrow) CDvEncoderInputPin(this, &m_filterLock, phr));
    m_output.reset(new (std::nothrow) CDvEncoderOutputPin(this, &m_filterLock, phr));
    if (!m_input || !m_output) *phr = E_OUTOFMEMORY;
}

CDvVideoEncoder::~CDvVideoEncoder() {
    // The pipeline's threads call into the output pin: they go before the pins do.
    m_pipeline.reset();
}

CBasePin* CDvVideoEncoder::GetPin(int n) {
    if (n == 0) return m_input.get();
    if (n == 1) return m_output.get();
    return nullptr;
}

STDMETHODIMP CDvVideoEncoder::Pause() {
    CAutoLock lock(&m_filterLock);
    if (m_State == State_Stopped) {
        const HRESULT hr = EnsurePipeline();
        if (FAILED(hr)) return hr;
        m_pipeline->Reset();
        std::lock_guard<std::mutex> times(m_timesLock);
        m_times.clear();
        m_reportedFailure = false;
        m_downstreamResult = S_OK;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CDvVideoEncoder::Stop() {
    CAutoLock lock(&m_filterLock);
    if (m_State != State_Stopped && m_pipeline) {
        // The sink may be waiting for a downstream buffer: decommitting fails that wait, and
        // only then can the abort finish the sink call in progress. Frames not yet delivered
        // are dropped; downstream has already stopped (the graph stops renderers first).
        if (m_output->IsConnected()) m_output->Inactive();
        m_pipeline->Abort();
    }
    const HRESULT hr = CBaseFilter::Stop();
    CAutoLock receiving(&m_receiveLock);   // a Receive or EndOfStream in progress has left
    return hr;
}

HRESULT CDvVideoEncoder::EnsurePipeline() {
    if (m_pipeline) return S_OK;
    std::string why;
    auto sink = [this](uint64_t tag, const uint8_t* dv, size_t size) {
        return DeliverEncodedFrame(tag, dv, size);
    };
    const int r = DvEncodePipeline::Create(&m_pipeline, sink, m_plan, &why);
    if (r < 0) {
        OutputDebugStringA(("DV encoder: cannot start: " + why + "\n").c_str());
        return dvsupport::HresultFromErrno(-r);
    }
    return S_OK;
}

void CDvVideoEncoder::SetInputFormat(const dvmedia::RgbVideoFormat& format) {
    CAutoLock lock(&m_receiveLock);
    m_format = format;
}

HRESULT CDvVideoEncoder::PictureOf(IMediaSample* sample, RgbPicture* picture) {
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        CMediaType type(*changed);
        DeleteMediaType(changed);
        dvmedia::RgbVideoFormat format;
        if (m_input->CheckMediaType(&type) != S_OK || !dvmedia::ReadRgbVideoType(type, &format)) {
            return VFW_E_INVALIDMEDIATYPE;
        }
        m_format = format;
    }
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr) return E_POINTER;
    if (sample->GetActualDataLength() < m_format.ImageBytes()) return VFW_E_BUFFER_UNDERFLOW;
    picture->data = data;
    picture->width = m_format.width;
    picture->height = m_format.height;
    picture->stride = static_cast<int>(m_format.Stride());
    picture->bottomUp = m_format.bottomUp;
    picture->layout = m_format.kind == dvmedia::RgbKind::Rgb32 ? dvmedia::RgbLayout::Rgb32
                                                               : dvmedia::RgbLayout::Rgb24;
    return S_OK;
}

HRESULT CDvVideoEncoder::ReceiveFrame(IMediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    CAutoLock lock(&m_receiveLock);
    HRESULT hr = m_input->CheckStreaming();
    if (hr != S_OK) return hr;
    RgbPicture picture{};
    hr = PictureOf(sample, &picture);
    if (FAILED(hr)) return hr;

    SampleTimes times;
    const HRESULT timed = sample->GetTime(&times.start, &times.stop);
    times.valid = SUCCEEDED(timed);
    if (timed == VFW_S_NO_STOP_TIME) times.stop = times.start + dv::kNtsc.avgTimePerFrame;
    times.discontinuity = sample->IsDiscontinuity() == S_OK;
    uint64_t tag;
    {
        std::lock_guard<std::mutex> guard(m_timesLock);
        tag = m_nextTag++;
        m_times[tag] = times;
    }
    // The pipeline reads the picture in place and gives the sample back once it is encoded.
    sample->AddRef();
    const int r = m_pipeline->SubmitHeld(picture, tag, [sample] { sample->Release(); });
    if (r < 0) {
        sample->Release();
        std::lock_guard<std::mutex> guard(m_timesLock);
        m_times.erase(tag);
    }
    return ResultOfSubmit(r);
}

HRESULT CDvVideoEncoder::ResultOfSubmit(int result) {
    if (result >= 0) return S_OK;
    if (result == dvmedia::kDvAborted) return VFW_E_WRONG_STATE;
    if (result == dvmedia::kDvDownstreamFailed) {
        // Downstream reports its own failure; S_FALSE means it asked for no more.
        std::lock_guard<std::mutex> guard(m_timesLock);
        return m_downstreamResult;
    }
    const HRESULT hr = dvsupport::HresultFromErrno(-result);
    ReportEncoderFailure(hr);
    return hr;
}

void CDvVideoEncoder::ReportEncoderFailure(HRESULT hr) {
    {
        std::lock_guard<std::mutex> guard(m_timesLock);
        if (m_reportedFailure) return;
        m_reportedFailure = true;
    }
    OutputDebugStringA(("DV encoder: " + m_pipeline->LastError() + "\n").c_str());
    NotifyEvent(EC_ERRORABORT, hr, 0);
}

CDvVideoEncoder::SampleTimes CDvVideoEncoder::TakeTimes(uint64_t tag) {
    std::lock_guard<std::mutex> guard(m_timesLock);
    SampleTimes times;
    auto it = m_times.find(tag);
    if (it != m_times.end()) {
        times = it->second;
        m_times.erase(it);
    }
    return times;
}

int CDvVideoEncoder::DeliverEncodedFrame(uint64_t tag, const uint8_t* dv, size_t size) {
    SampleTimes times = TakeTimes(tag);
    ComPtr<IMediaSample> out;
    HRESULT hr = m_output->GetDeliveryBuffer(out.Put(), nullptr, nullptr, 0);
    if (FAILED(hr)) return DownstreamResult(hr);
    BYTE* buffer = nullptr;
    if (FAILED(out->GetPointer(&buffer)) || out->GetSize() < static_cast<long>(size)) {
        return DownstreamResult(VFW_E_BUFFER_OVERFLOW);
    }
    std::memcpy(buffer, dv, size);
    out->SetActualDataLength(static_cast<long>(size));
    if (times.valid) {
        out->SetTime(&times.start, &times.stop);
    } else {
        out->SetTime(nullptr, nullptr);
    }
    out->SetSyncPoint(TRUE);   // every DV frame is intra-coded
    out->SetDiscontinuity(times.discontinuity ? TRUE : FALSE);
    out->SetPreroll(FALSE);
    hr = m_output->Deliver(out.Get());
    return DownstreamResult(hr);
}

// The pipeline's sink answers in the core's terms: 0, or kDvDownstreamFailed with what
// downstream said kept for the COM edge (ResultOfSubmit).
int CDvVideoEncoder::DownstreamResult(HRESULT hr) {
    if (hr == S_OK) return dvmedia::kDvOk;
    std::lock_guard<std::mutex> guard(m_timesLock);
    if (m_downstreamResult == S_OK) m_downstreamResult = FAILED(hr) ? hr : S_FALSE;
    return dvmedia::kDvDownstreamFailed;
}

HRESULT CDvVideoEncoder::EndOfInput() {
    CAutoLock lock(&m_receiveLock);
    HRESULT hr = m_input->CheckStreaming();
    if (hr != S_OK) return hr;
    const int r = m_pipeline->Drain();
    if (r == dvmedia::kDvAborted) return VFW_E_WRONG_STATE;
    return m_output->DeliverEndOfStream();
}

HRESULT CDvVideoEncoder::BeginFlushing() {
    // Downstream first, so a sink call blocked in it returns and the abort can finish.
    const HRESULT hr = m_output->DeliverBeginFlush();
    if (m_pipeline) m_pipeline->Abort();
    return hr;
}

HRESULT CDvVideoEncoder::EndFlushing() {
    {
        std::lock_guard<std::mutex> guard(m_timesLock);
        m_downstreamResult = S_OK;
    }
    if (m_pipeline) m_pipeline->Reset();
    return m_output->DeliverEndFlush();
}

HRESULT CDvVideoEncoder::NewSegmentDownstream(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_output->DeliverNewSegment(start, stop, rate);
}
