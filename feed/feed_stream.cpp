#include "feed_stream.h"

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
    if (m_slot->AwaitDelivery(this, buffer, sample->GetSize(), m_deliveredCount, &copied) !=
        DeliverySlot::Outcome::Delivered)
        return S_FALSE;

    REFERENCE_TIME start = m_nextStreamTime;
    m_nextStreamTime += static_cast<REFERENCE_TIME>(m_frameMillis) * 10000;
    StampSample(sample, start, m_nextStreamTime, copied);
    ++m_deliveredCount;
    return S_OK;
}
