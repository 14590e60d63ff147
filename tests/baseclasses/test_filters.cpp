#include "tests/baseclasses/test_filters.h"

#include <new>

std::vector<RecordingEventSink::Event> RecordingEventSink::Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

STDMETHODIMP RecordingEventSink::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaEventSink) {
        *ppv = static_cast<IMediaEventSink*>(this);
        return S_OK;
    }
    if (riid == IID_IUnknown || riid == IID_IFilterGraph) {
        *ppv = static_cast<IFilterGraph*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP RecordingEventSink::Notify(long code, LONG_PTR param1, LONG_PTR param2) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({code, param1, param2});
    return S_OK;
}

// {9A1E0C33-77B2-4C5D-8E9F-0A1B2C3D4E5F}
static const CLSID kTestFilterClsid = {0x9a1e0c33, 0x77b2, 0x4c5d, {0x8e, 0x9f, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}};

OutputFilter* OutputFilter::Create(std::vector<CMediaType> accepted, std::vector<CMediaType> offered,
                                   long bufferBytes) {
    auto* filter = new (std::nothrow) OutputFilter(std::move(accepted), std::move(offered), bufferBytes);
    if (filter) filter->AddRef();
    return filter;
}

OutputFilter::OutputFilter(std::vector<CMediaType> accepted, std::vector<CMediaType> offered, long bufferBytes)
    : CBaseFilter(nullptr, nullptr, &m_lock, kTestFilterClsid) {
    m_pin = new (std::nothrow) Pin(this, &m_lock, std::move(accepted), std::move(offered), bufferBytes);
}

OutputFilter::~OutputFilter() { delete m_pin; }

CBasePin* OutputFilter::GetPin(int n) { return n == 0 ? m_pin : nullptr; }

OutputFilter::Pin::Pin(OutputFilter* filter, CCritSec* lock, std::vector<CMediaType> accepted,
                       std::vector<CMediaType> offered, long bufferBytes)
    : CBaseOutputPin(nullptr, filter, lock, nullptr, OLESTR("Out")),
      m_accepted(std::move(accepted)),
      m_offered(std::move(offered)),
      m_bufferBytes(bufferBytes) {}

HRESULT OutputFilter::Pin::CheckMediaType(const CMediaType* type) {
    if (m_accepted.empty()) return S_OK;
    for (const CMediaType& accepted : m_accepted) {
        if (accepted == *type) return S_OK;
    }
    return S_FALSE;
}

HRESULT OutputFilter::Pin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) return E_INVALIDARG;
    if (static_cast<size_t>(position) >= m_offered.size()) return VFW_S_NO_MORE_ITEMS;
    return type->Set(m_offered[static_cast<size_t>(position)]);
}

HRESULT OutputFilter::Pin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    allocatorsOffered.push_back(allocator);
    if (m_refuseFirst && allocatorsOffered.size() == 1) return E_FAIL;
    request->cBuffers = 1;
    request->cbBuffer = m_bufferBytes;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < m_bufferBytes ? E_FAIL : S_OK;
}

// {2B4D6F81-0A1C-4E3B-9D5F-7A9B1C3D5E7F}
static const CLSID kScriptedSourceClsid = {0x2b4d6f81, 0x0a1c, 0x4e3b, {0x9d, 0x5f, 0x7a, 0x9b, 0x1c, 0x3d, 0x5e, 0x7f}};

ScriptedSource* ScriptedSource::Create(FillScript fill, HRESULT threadCreateResult) {
    HRESULT hr = S_OK;
    auto* source = new (std::nothrow) ScriptedSource(std::move(fill), threadCreateResult, &hr);
    if (source) source->AddRef();
    return source;
}

ScriptedSource::ScriptedSource(FillScript fill, HRESULT threadCreateResult, HRESULT* phr)
    : CSource(nullptr, nullptr, kScriptedSourceClsid, phr) {
    m_stream = new (std::nothrow) Stream(this, phr, std::move(fill), threadCreateResult);
}

ScriptedSource::Stream::Stream(ScriptedSource* filter, HRESULT* phr, FillScript fill, HRESULT threadCreateResult)
    : CSourceStream(nullptr, phr, filter, OLESTR("Scripted")), m_fill(std::move(fill)),
      m_threadCreateResult(threadCreateResult) {}

HRESULT ScriptedSource::Stream::FillBuffer(IMediaSample* sample) { return m_fill(fillCalls++, sample); }

HRESULT ScriptedSource::Stream::OnThreadCreate() {
    ++threadsCreated;
    return m_threadCreateResult;
}

HRESULT ScriptedSource::Stream::OnThreadDestroy() {
    ++threadsDestroyed;
    return S_OK;
}

HRESULT ScriptedSource::Stream::GetMediaType(CMediaType* type) { return type->Set(ScriptedType()); }

HRESULT ScriptedSource::Stream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 1;
    request->cbBuffer = 16;
    ALLOCATOR_PROPERTIES actual = {};
    return allocator->SetProperties(request, &actual);
}

CMediaType TypeOf(const GUID& major, const GUID& subtype, BYTE formatByte) {
    CMediaType type(&major);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    BYTE format[4] = {formatByte, 1, 2, 3};
    type.SetFormat(format, sizeof(format));
    return type;
}

CMediaType ScriptedType() { return TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, 42); }
