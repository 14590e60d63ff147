#include "tests/feed/recording_renderer.h"

#include <chrono>
#include <new>

// {5E2B7C11-3D4A-4F6B-9C8D-1A2B3C4D5E6F}: the test renderer's own class.
static const CLSID kRecordingRendererClsid = {
    0x5e2b7c11, 0x3d4a, 0x4f6b, {0x9c, 0x8d, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f}};

class RecordingRenderer::InputPinImpl : public CBaseInputPin {
public:
    InputPinImpl(RecordingRenderer* owner, HRESULT* phr)
        : CBaseInputPin(nullptr, owner, &owner->m_filterLock, phr, OLESTR("Input")), m_owner(owner) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        return *type->Type() == m_owner->m_major ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (static_cast<size_t>(position) >= m_owner->m_offered.size()) return VFW_S_NO_MORE_ITEMS;
        return type->Set(m_owner->m_offered[static_cast<size_t>(position)]);
    }
    STDMETHODIMP Receive(IMediaSample* sample) override {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK) return hr;
        return m_owner->OnReceive(sample);
    }
    STDMETHODIMP EndOfStream() override {
        HRESULT hr = CheckStreaming();
        if (hr != S_OK) return hr;
        return m_owner->OnEndOfStream();
    }
    IMemAllocator* Allocator() { return m_pAllocator; }

private:
    RecordingRenderer* m_owner;
};

RecordingRenderer* RecordingRenderer::Create(const GUID& major, const std::vector<CMediaType>& offered) {
    auto* renderer = new (std::nothrow) RecordingRenderer(major, offered);
    if (renderer) renderer->AddRef();
    return renderer;
}

RecordingRenderer::RecordingRenderer(const GUID& major, const std::vector<CMediaType>& offered)
    : CBaseFilter(nullptr, nullptr, &m_filterLock, kRecordingRendererClsid), m_major(major), m_offered(offered) {
    HRESULT hr = S_OK;
    m_pin = new (std::nothrow) InputPinImpl(this, &hr);
}

RecordingRenderer::~RecordingRenderer() { delete m_pin; }

CBasePin* RecordingRenderer::GetPin(int n) { return n == 0 ? m_pin : nullptr; }

IPin* RecordingRenderer::InputPin() { return m_pin; }

HRESULT RecordingRenderer::OnReceive(IMediaSample* sample) {
    ReceivedSample record;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long length = sample->GetActualDataLength();
    record.bufferSize = sample->GetSize();
    record.timeResult = sample->GetTime(&record.start, &record.end);
    record.mediaTimeResult = sample->GetMediaTime(&record.mediaStart, &record.mediaEnd);
    record.syncPoint = sample->IsSyncPoint() == S_OK;

    std::lock_guard<std::mutex> lock(m_mutex);
    if (FAILED(m_receiveResult)) return m_receiveResult;
    if (m_hook) {
        m_hook(data, length, record);
    } else {
        size_t kept = static_cast<size_t>(length) < m_keepAtMost ? static_cast<size_t>(length) : m_keepAtMost;
        record.data.assign(data, data + kept);
        m_samples.push_back(std::move(record));
    }
    ++m_sampleCount;
    m_changed.notify_all();
    return S_OK;
}

HRESULT RecordingRenderer::OnEndOfStream() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_endOfStreams;
    m_changed.notify_all();
    return S_OK;
}

std::vector<ReceivedSample> RecordingRenderer::Samples() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples;
}

size_t RecordingRenderer::SampleCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sampleCount;
}

int RecordingRenderer::EndOfStreamCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endOfStreams;
}

bool RecordingRenderer::WaitForSamples(size_t count, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_sampleCount >= count; });
}

bool RecordingRenderer::WaitForEndOfStream(int count, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_endOfStreams >= count; });
}

ALLOCATOR_PROPERTIES RecordingRenderer::AllocatorProperties() {
    ALLOCATOR_PROPERTIES props = {};
    CAutoLock lock(&m_filterLock);
    if (m_pin->Allocator()) m_pin->Allocator()->GetProperties(&props);
    return props;
}

CMediaType RecordingRenderer::ConnectedType() {
    CAutoLock lock(&m_filterLock);
    return m_pin->CurrentMediaType();
}

void RecordingRenderer::FailReceiveWith(HRESULT hr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receiveResult = hr;
}

void RecordingRenderer::KeepAtMost(size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keepAtMost = bytes;
}

void RecordingRenderer::SetSampleHook(std::function<void(const BYTE*, long, const ReceivedSample&)> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}
