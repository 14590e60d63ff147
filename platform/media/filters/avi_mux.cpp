#include "platform/media/filters/avi_mux.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/support/errno_map.h"
#include "platform/media/filters/media_settings.h"

namespace {

// The period avih gives a file with no video stream: one NTSC frame.
constexpr uint32_t kDefaultMicroSecPerFrame = 33367;

std::u16string InputName(int number) {
    std::u16string name = u"Input 00";
    name[6] = static_cast<char16_t>(u'0' + number / 10);
    name[7] = static_cast<char16_t>(u'0' + number % 10);
    return name;
}

bool MeansDownstreamStopped(HRESULT hr) {
    return hr == VFW_E_WRONG_STATE || hr == VFW_E_NOT_COMMITTED;
}

}  // namespace

CAviMux::CAviMux(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("AVI Mux"), outer, &m_filterLock, CLSID_AviDest) {
    m_inputs.reserve(kMaxInputs);
    m_output.reset(new (std::nothrow) CAviMuxOutputPin(this, &m_filterLock, phr));
    if (!m_output) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    OnInputConnected();   // creates "Input 01"
    if (m_inputs.empty()) *phr = E_OUTOFMEMORY;
}

CAviMux::~CAviMux() = default;

int CAviMux::GetPinCount() {
    CAutoLock lock(&m_filterLock);
    return 1 + static_cast<int>(m_inputs.size());
}

CBasePin* CAviMux::GetPin(int n) {
    CAutoLock lock(&m_filterLock);
    if (n == 0) return m_output.get();
    if (n < 1 || n > static_cast<int>(m_inputs.size())) return nullptr;
    return m_inputs[n - 1].get();
}

bool CAviMux::CarriesVideoOtherThan(const CAviMuxInputPin* pin) {
    CAutoLock lock(&m_filterLock);
    for (const auto& input : m_inputs) {
        if (input.get() != pin && input->IsConnected() && input->Format().isVideo) return true;
    }
    return false;
}

void CAviMux::OnInputConnected() {
    CAutoLock lock(&m_filterLock);
    const bool allConnected = std::all_of(m_inputs.begin(), m_inputs.end(),
                                          [](const auto& input) { return input->IsConnected(); });
    if (!allConnected || static_cast<int>(m_inputs.size()) >= kMaxInputs) return;
    const std::u16string name = InputName(static_cast<int>(m_inputs.size()) + 1);
    HRESULT hr = S_OK;
    std::unique_ptr<CAviMuxInputPin> pin(new (std::nothrow) CAviMuxInputPin(this, &m_filterLock, &hr, name.c_str()));
    if (!pin || FAILED(hr)) return;
    m_inputs.push_back(std::move(pin));
    IncrementPinVersion();
}

STDMETHODIMP CAviMux::Pause() {
    CAutoLock lock(&m_filterLock);
    if (m_State == State_Stopped) StartRun();
    return CBaseFilter::Pause();
}

void CAviMux::StartRun() {
    std::lock_guard<std::mutex> lock(m_writeLock);
    m_streams.clear();
    for (const auto& input : m_inputs) {
        if (!input->IsConnected()) continue;
        input->StartRun(static_cast<unsigned>(m_streams.size()));
        m_streams.push_back(input.get());
    }
    m_queues.Reset(m_streams.size());
    dvmedia::AviWriterConfig config;
    config.riffLimit = dvmedia::AviRiffLimit();
    m_writer = std::make_unique<dvmedia::AviWriter>(
        [this](uint64_t offset, const void* data, size_t size) { return WriteDownstream(offset, data, size); },
        config);
    m_begun = false;
    m_finished = m_streams.empty();
    m_failure = S_OK;
    m_downstreamFailure = S_OK;
    m_reported = false;
    m_route = Route::kSamples;
    m_stream.Reset();
    std::lock_guard<std::mutex> turn(m_turnLock);
    m_writing = false;
    m_writeAgain = false;
}

STDMETHODIMP CAviMux::Stop() {
    CAutoLock lock(&m_filterLock);
    if (m_State != State_Stopped) FinishAtStop();
    const HRESULT hr = CBaseFilter::Stop();
    std::lock_guard<std::mutex> writing(m_writeLock);
    m_stream.Reset();
    return hr;
}

HRESULT CAviMux::FinishAtStop() {
    {
        std::lock_guard<std::mutex> lock(m_writeLock);
        if (m_finished || FAILED(m_failure.load())) {
            m_queues.Release();
            return m_failure;
        }
        // The writer stops before us; what is left goes through its IStream.
        SwitchToStreamRoute();
    }
    // Frames still inside an upstream filter (an encoder's pipeline) arrive meanwhile; the
    // inputs stay active so their Receive calls go through.
    m_queues.WaitForAllEnded(kStopQuietWait, kStopWaitLimit);
    m_queues.Release();

    std::lock_guard<std::mutex> lock(m_writeLock);
    if (m_finished || FAILED(m_failure.load())) return m_failure;
    dvmedia::MuxChunk chunk;
    while (m_queues.PopAny(&chunk)) {
        const HRESULT hr = WriteChunk(chunk);
        if (FAILED(hr)) return Fail(hr);
    }
    return FinishFile(false);
}

HRESULT CAviMux::ReceiveOnInput(CAviMuxInputPin* pin, IMediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    HRESULT hr = pin->CheckStreaming();
    if (hr != S_OK) return hr;
    if (FAILED(m_failure.load())) return m_failure;
    if (m_queues.Ended(pin->StreamNumber())) return VFW_E_SAMPLE_REJECTED_EOS;

    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        const bool same = CMediaType(*changed) == pin->CurrentMediaType();
        DeleteMediaType(changed);
        if (!same) return VFW_E_INVALIDMEDIATYPE;
    }
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || length < 0 || (data == nullptr && length > 0)) {
        return E_POINTER;
    }
    std::vector<dvmedia::MuxChunk> chunks;
    try {
        pin->MakeChunks(data, static_cast<size_t>(length), &chunks);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (dvmedia::MuxChunk& chunk : chunks) {
        if (!m_queues.Push(std::move(chunk))) return FAILED(m_failure.load()) ? m_failure.load() : VFW_E_WRONG_STATE;
        hr = WriteReadyChunks();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CAviMux::EndOfInput(CAviMuxInputPin* pin) {
    const HRESULT hr = pin->CheckStreaming();
    if (hr != S_OK) return hr;
    m_queues.End(pin->StreamNumber());
    return WriteReadyChunks();
}

HRESULT CAviMux::WriteReadyChunks() {
    {
        std::lock_guard<std::mutex> turn(m_turnLock);
        if (m_writing) {
            m_writeAgain = true;
            return S_OK;
        }
        m_writing = true;
    }
    for (;;) {
        const HRESULT hr = WriteReadyChunksNow();
        std::lock_guard<std::mutex> turn(m_turnLock);
        if (!m_writeAgain || FAILED(hr)) {
            m_writing = false;
            m_writeAgain = false;
            return hr;
        }
        m_writeAgain = false;
    }
}

HRESULT CAviMux::WriteReadyChunksNow() {
    std::lock_guard<std::mutex> lock(m_writeLock);
    if (FAILED(m_failure.load())) return m_failure;
    if (m_finished) return S_OK;
    dvmedia::MuxChunk chunk;
    while (m_queues.PopReady(&chunk)) {
        const HRESULT hr = WriteChunk(chunk);
        if (FAILED(hr)) return Fail(hr);
    }
    if (m_queues.AllEnded()) return FinishFile(true);
    return S_OK;
}

HRESULT CAviMux::WriteChunk(const dvmedia::MuxChunk& chunk) {
    if (!m_begun) {
        const HRESULT hr = BeginFile();
        if (FAILED(hr)) return hr;
    }
    const int r = m_writer->WriteChunk(chunk.stream, chunk.bytes.data(), chunk.bytes.size(), true);
    return r < 0 ? CoreFailure(r) : S_OK;
}

HRESULT CAviMux::BeginFile() {
    std::vector<dvmedia::AviStreamDesc> descs;
    uint32_t microSecPerFrame = 0;
    for (CAviMuxInputPin* pin : m_streams) {
        descs.push_back(pin->Format().desc);
        if (pin->Format().isVideo && microSecPerFrame == 0) microSecPerFrame = pin->Format().MicroSecPerFrame();
    }
    if (microSecPerFrame == 0) microSecPerFrame = kDefaultMicroSecPerFrame;
    const int r = m_writer->Begin(descs, microSecPerFrame);
    if (r < 0) {
        OutputDebugStringA(("AVI mux: the file cannot be laid out (" + std::to_string(r) +
                            "); check DV_AVI_RIFF_LIMIT\n").c_str());
        return CoreFailure(r);
    }
    m_begun = true;
    return S_OK;
}

HRESULT CAviMux::FinishFile(bool sendEndOfStream) {
    if (m_finished) return S_OK;
    dvmedia::MuxChunk chunk;
    while (m_queues.PopAny(&chunk)) {
        const HRESULT hr = WriteChunk(chunk);
        if (FAILED(hr)) return Fail(hr);
    }
    if (!m_begun) {
        const HRESULT hr = BeginFile();
        if (FAILED(hr)) return Fail(hr);
    }
    const int r = m_writer->Finish();
    if (r < 0) return Fail(CoreFailure(r));
    m_finished = true;
    if (m_route == Route::kStream) {
        const HRESULT hr = m_stream->Commit(0);
        return FAILED(hr) ? Fail(hr) : S_OK;
    }
    if (sendEndOfStream) m_output->DeliverEndOfStream();
    return S_OK;
}

// The writer's sink speaks errno like the rest of the core; the HRESULT downstream gave is
// kept here for CoreFailure to report.
int CAviMux::WriteDownstream(uint64_t offset, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    HRESULT hr = m_route == Route::kSamples ? WriteAsSamples(offset, bytes, size)
                                            : WriteThroughStream(offset, bytes, size);
    // The writer stopped under us (the graph stops it first): write the rest to the file
    // directly. Positioned writes make repeating the part already delivered harmless.
    if (m_route == Route::kSamples && MeansDownstreamStopped(hr) && SwitchToStreamRoute()) {
        hr = WriteThroughStream(offset, bytes, size);
    }
    if (FAILED(hr)) {
        m_downstreamFailure = hr;
        return -EIO;
    }
    return 0;
}

HRESULT CAviMux::WriteAsSamples(uint64_t offset, const uint8_t* data, size_t size) {
    while (size > 0) {
        ComPtr<IMediaSample> sample;
        HRESULT hr = m_output->GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        BYTE* buffer = nullptr;
        const long capacity = sample->GetSize();
        if (FAILED(sample->GetPointer(&buffer)) || capacity <= 0) return E_UNEXPECTED;
        const size_t n = std::min<size_t>(size, static_cast<size_t>(capacity));
        std::memcpy(buffer, data, n);
        sample->SetActualDataLength(static_cast<long>(n));
        REFERENCE_TIME start = static_cast<REFERENCE_TIME>(offset);
        REFERENCE_TIME stop = start + static_cast<REFERENCE_TIME>(n);
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        hr = m_output->Deliver(sample.Get());
        sample.Reset();
        if (hr == S_FALSE) return E_FAIL;   // a file cannot skip bytes
        if (FAILED(hr)) return hr;
        data += n;
        offset += n;
        size -= n;
    }
    return S_OK;
}

HRESULT CAviMux::WriteThroughStream(uint64_t offset, const uint8_t* data, size_t size) {
    if (!m_stream) return VFW_E_NOT_CONNECTED;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    HRESULT hr = m_stream->Seek(position, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    ULONG written = 0;
    hr = m_stream->Write(data, static_cast<ULONG>(size), &written);
    if (FAILED(hr)) return hr;
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

bool CAviMux::SwitchToStreamRoute() {
    if (!m_stream) {
        IPin* peer = m_output->GetConnected();
        if (peer == nullptr || FAILED(peer->QueryInterface(IID_IStream, m_stream.PutVoid()))) {
            m_stream.Reset();
            return false;
        }
    }
    m_route = Route::kStream;
    return true;
}

HRESULT CAviMux::CoreFailure(int result) {
    if (FAILED(m_downstreamFailure)) return m_downstreamFailure;
    return dvsupport::HresultFromErrno(-result);
}

HRESULT CAviMux::Fail(HRESULT hr) {
    m_failure = hr;
    if (!m_reported) {
        m_reported = true;
        // A failed write (a full disk) leaves the frames before it: the headers are
        // rewritten in place to describe them, which needs no new space.
        if (m_writer && m_writer->Status() < 0) {
            const HRESULT first = m_downstreamFailure;
            m_writer->DescribeWhatLanded();
            m_downstreamFailure = first;
        }
        NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    m_queues.Release();
    return hr;
}
