#include "feed/feed_stream.h"

#include "common/dv_facts.h"

CFeedStream::CFeedStream(HRESULT* phr, CSource* filter, LPCWSTR name, DeliverySlot* slot,
                         const char* threadCreateText)
    : CSourceStream(nullptr, phr, filter, name),
      m_slot(slot),
      m_threadCreateText(threadCreateText),
      m_frameMillis(dv::kFeedSampleMillis),
      m_defaultFrameMillis(dv::kFeedSampleMillis) {
    CAutoLock lock(&m_streamLock);
}

CFeedStream::~CFeedStream() { m_slot->Close(this); }

STDMETHODIMP CFeedStream::Notify(IBaseFilter*, Quality) { return S_OK; }

HRESULT CFeedStream::Active() {
    CAutoLock lock(m_pFilter->pStateLock());
    if (m_pFilter->IsActive() || !IsConnected()) return CSourceStream::Active();
    m_slot->Open(this, m_deliveredCount);
    HRESULT hr = CSourceStream::Active();
    if (FAILED(hr)) m_slot->Close(this);
    return hr;
}

HRESULT CFeedStream::Inactive() {
    m_slot->Close(this);
    return CSourceStream::Inactive();
}

HRESULT CFeedStream::OnThreadCreate() {
    CAutoLock lock(&m_streamLock);
    OutputDebugStringA(m_threadCreateText);
    m_nextStreamTime = 0;
    m_frameMillis = m_defaultFrameMillis;
    return S_OK;
}

HRESULT CFeedStream::FillBuffer(IMediaSample* sample) {
    CAutoLock lock(&m_streamLock);
    BYTE* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer)) || !buffer) return S_FALSE;

    LONG copied = 0;
    if (m_slot->AwaitDelivery(this, buffer, SampleCapacity(sample), m_deliveredCount, &copied) !=
        DeliverySlot::Outcome::Delivered)
        return S_FALSE;

    REFERENCE_TIME start = m_nextStreamTime;
    m_nextStreamTime += static_cast<REFERENCE_TIME>(m_frameMillis) * 10000;
    StampSample(sample, start, m_nextStreamTime, copied);
    ++m_deliveredCount;
    return S_OK;
}

HRESULT CFeedStream::DoBufferProcessingLoop() {
    m_loopResult = S_OK;
    const HRESULT hr = CSourceStream::DoBufferProcessingLoop();
    m_slot->Finish(this, m_loopResult);
    return hr;
}

HRESULT CFeedStream::Deliver(IMediaSample* sample) {
    const HRESULT hr = CSourceStream::Deliver(sample);
    // S_FALSE: downstream wants no more, so what follows is lost as surely as after a failure.
    if (hr != S_OK && SUCCEEDED(m_loopResult)) m_loopResult = FAILED(hr) ? hr : E_FAIL;
    return hr;
}

HRESULT CFeedStream::DeliverEndOfStream() {
    const HRESULT hr = CSourceStream::DeliverEndOfStream();
    if (FAILED(hr) && SUCCEEDED(m_loopResult)) m_loopResult = hr;
    return hr;
}
