#include "tests/dshow/test_filter.h"

#include "tests/dshow/test_enumerators.h"
#include "tests/dshow/test_pins.h"
#include "tests/support/handshake.h"

#include <algorithm>
#include <cstring>

namespace dshowtest {

std::atomic<int> TestFilter::live_{0};

// A fixed-length stream position, enough to see the graph pass seeking requests on.
class TestFilter::Seeking final : public IMediaSeeking {
public:
    Seeking(TestFilter& filter, LONGLONG duration) : filter_(filter), duration_(duration) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return filter_.QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return filter_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return filter_.Release(); }

    STDMETHODIMP GetCapabilities(DWORD* caps) override {
        *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanGetDuration;
        return S_OK;
    }
    STDMETHODIMP CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP IsFormatSupported(const GUID* format) override {
        return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }
    STDMETHODIMP QueryPreferredFormat(GUID* format) override {
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    STDMETHODIMP GetTimeFormat(GUID* format) override { return QueryPreferredFormat(format); }
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
    STDMETHODIMP SetTimeFormat(const GUID* format) override { return IsFormatSupported(format) == S_OK ? S_OK : E_INVALIDARG; }
    STDMETHODIMP GetDuration(LONGLONG* duration) override {
        *duration = duration_;
        return S_OK;
    }
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override { return GetDuration(stop); }
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override {
        *current = current_;
        return S_OK;
    }
    STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override {
        if ((currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) {
            if (*current < 0 || *current > duration_) return E_INVALIDARG;
            current_ = *current;
        }
        return S_OK;
    }
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override {
        if (current) *current = current_;
        if (stop) *stop = duration_;
        return S_OK;
    }
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        if (earliest) *earliest = 0;
        if (latest) *latest = duration_;
        return S_OK;
    }
    STDMETHODIMP SetRate(double) override { return S_OK; }
    STDMETHODIMP GetRate(double* rate) override {
        *rate = 1.0;
        return S_OK;
    }
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override {
        *preroll = 0;
        return S_OK;
    }

private:
    TestFilter& filter_;
    const LONGLONG duration_;
    LONGLONG current_ = 0;
};

ComPtr<TestFilter> TestFilter::Create(const TestFilterConfig& config) {
    return ComPtr<TestFilter>::Adopt(new TestFilter(config));
}

TestFilter::TestFilter(const TestFilterConfig& config) : MultiInterfaceObject(kInterfaces), config_(config) {
    if (!config.inputSubtypes.empty()) input_.reset(new TestInputPin(*this, config.inputSubtypes));
    if (!config.outputSubtypes.empty()) output_.reset(new TestOutputPin(*this, config.outputSubtypes));
    if (config.durationUnits > 0) seeking_.reset(new Seeking(*this, config.durationUnits));
    ++live_;
}

TestFilter::~TestFilter() {
    StopStreaming();
    --live_;
}

IUnknown* TestFilter::MiscFlags(TestFilter* filter) {
    return filter->config_.answerMiscFlags ? static_cast<IAMFilterMiscFlags*>(filter) : nullptr;
}

IUnknown* TestFilter::SeekingOf(TestFilter* filter) {
    return filter->seeking_ ? static_cast<IMediaSeeking*>(filter->seeking_.get()) : nullptr;
}

const dvsupport::InterfaceRow<TestFilter> TestFilter::kInterfaces[5] = {
    {&IID_IBaseFilter, &dvsupport::AsInterface<TestFilter, IBaseFilter>},
    {&IID_IMediaFilter, &dvsupport::AsInterface<TestFilter, IBaseFilter>},
    {&IID_IPersist, &dvsupport::AsInterface<TestFilter, IBaseFilter>},
    {&IID_IAMFilterMiscFlags, &TestFilter::MiscFlags},
    {&IID_IMediaSeeking, &TestFilter::SeekingOf},
};

STDMETHODIMP TestFilter::GetClassID(CLSID* clsid) {
    *clsid = config_.clsid;
    return S_OK;
}

void TestFilter::Record(const char* call) {
    if (config_.journal) config_.journal->Record(config_.label + ":" + call);
}

STDMETHODIMP TestFilter::Stop() {
    Record("Stop");
    state_.store(State_Stopped);
    StopStreaming();
    std::lock_guard<std::mutex> guard(lock_);
    held_.clear();
    return config_.stopResult;
}

STDMETHODIMP TestFilter::Pause() {
    Record("Pause");
    const int from = state_.exchange(State_Paused);
    if (from == State_Stopped) StartStreaming();
    return config_.cueWhilePaused ? S_FALSE : S_OK;
}

STDMETHODIMP TestFilter::Run(REFERENCE_TIME) {
    Record("Run");
    if (state_.load() == State_Stopped) Pause();
    state_.store(State_Running);
    return S_OK;
}

STDMETHODIMP TestFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = CurrentState();
    return config_.cueWhilePaused && *state == State_Paused ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

STDMETHODIMP TestFilter::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::mutex> guard(lock_);
    clock_ = ComPtr<IReferenceClock>::Share(clock);
    return S_OK;
}

STDMETHODIMP TestFilter::GetSyncSource(IReferenceClock** clock) {
    std::lock_guard<std::mutex> guard(lock_);
    *clock = ComPtr<IReferenceClock>(clock_).Detach();
    return S_OK;
}

STDMETHODIMP TestFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    std::vector<ComPtr<IPin>> list;
    if (input_) list.push_back(ComPtr<IPin>::Share(input_.get()));
    if (output_) list.push_back(ComPtr<IPin>::Share(output_.get()));
    return EnumeratePins(std::move(list), pins);
}

STDMETHODIMP TestFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    if (input_ && input_->Name() == id) *pin = ComPtr<IPin>::Share(input_.get()).Detach();
    if (output_ && output_->Name() == id) *pin = ComPtr<IPin>::Share(output_.get()).Detach();
    return *pin ? S_OK : VFW_E_NOT_FOUND;
}

STDMETHODIMP TestFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    std::fill(std::begin(info->achName), std::end(info->achName), u'\0');
    std::copy(name_.begin(), name_.end(), info->achName);
    info->pGraph = graph_.load();
    if (info->pGraph) info->pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP TestFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    if (FAILED(config_.joinResult)) return config_.joinResult;
    Record(graph ? "Join" : "Leave");
    std::lock_guard<std::mutex> guard(lock_);
    graph_.store(graph);
    IMediaEventSink* sink = nullptr;
    if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))))
        sink->Release();
    sink_.store(sink);
    name_ = name ? name : u"";
    return S_OK;
}

STDMETHODIMP TestFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

STDMETHODIMP_(ULONG) TestFilter::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

IPin* TestFilter::InputPin() { return input_.get(); }
IPin* TestFilter::OutputPin() { return output_.get(); }

std::u16string TestFilter::JoinedName() const {
    std::lock_guard<std::mutex> guard(lock_);
    return name_;
}

std::vector<RecordedSample> TestFilter::Samples() const {
    std::lock_guard<std::mutex> guard(lock_);
    return samples_;
}

IMemAllocator* TestFilter::OutputAllocator() const { return output_ ? output_->Allocator().Get() : nullptr; }

ALLOCATOR_PROPERTIES TestFilter::OutputAllocatorProperties() const {
    return output_ ? output_->Negotiated() : ALLOCATOR_PROPERTIES{};
}

IMemAllocator* TestFilter::InputAllocator() const { return input_ ? input_->Notified().Get() : nullptr; }

void TestFilter::NotifyGraph(long code, LONG_PTR param1, LONG_PTR param2) {
    if (IMediaEventSink* sink = sink_.load()) sink->Notify(code, param1, param2);
}

HRESULT TestFilter::OnReceive(IMediaSample* sample) {
    if (Stopped()) return VFW_E_WRONG_STATE;
    if (output_) {
        // Converter: a copy of the sample goes on downstream.
        ComPtr<IMemAllocator> allocator = output_->Allocator();
        ComPtr<IMemInputPin> downstream = output_->PeerInput();
        if (!allocator || !downstream) return VFW_E_NOT_CONNECTED;
        ComPtr<IMediaSample> copy;
        HRESULT hr = allocator->GetBuffer(copy.Put(), nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        BYTE* from = nullptr;
        BYTE* to = nullptr;
        sample->GetPointer(&from);
        copy->GetPointer(&to);
        const long length = std::min(sample->GetActualDataLength(), copy->GetSize());
        std::memcpy(to, from, size_t(length));
        copy->SetActualDataLength(length);
        REFERENCE_TIME start = 0, stop = 0;
        if (SUCCEEDED(sample->GetTime(&start, &stop))) copy->SetTime(&start, &stop);
        return downstream->Receive(copy.Get());
    }
    RecordedSample record = {};
    record.length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    record.firstByte = record.length > 0 ? data[0] : 0;
    record.timeResult = sample->GetTime(&record.start, &record.stop);
    bool abortNow = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        samples_.push_back(record);
        if (config_.holdSamples) held_.push_back(ComPtr<IMediaSample>::Share(sample));
        abortNow = FAILED(config_.abortOnReceive) && !abortSent_;
        if (abortNow) abortSent_ = true;
    }
    if (abortNow) {
        NotifyGraph(EC_ERRORABORT, LONG_PTR(config_.abortOnReceive), 0);
        return S_FALSE;  // tells the upstream filter to stop delivering
    }
    return S_OK;
}

HRESULT TestFilter::OnEndOfStream() {
    if (output_) {
        ComPtr<IPin> downstream = output_->Peer();
        return downstream ? downstream->EndOfStream() : S_OK;
    }
    ++endOfStreams_;
    NotifyGraph(EC_COMPLETE, S_OK, LONG_PTR(static_cast<IBaseFilter*>(this)));
    return S_OK;
}

void TestFilter::StartStreaming() {
    if (!output_ || !output_->Peer()) return;
    output_->Commit();
    if (input_) return;  // a converter delivers from its input's thread
    stopWorker_.store(false);
    worker_ = std::thread(&TestFilter::SourceLoop, this);
}

void TestFilter::StopStreaming() {
    if (!output_) return;
    stopWorker_.store(true);
    // Decommitting wakes a worker blocked in GetBuffer.
    output_->Decommit();
    if (worker_.joinable()) worker_.join();
}

void TestFilter::SourceLoop() {
    sourceThread_ = dvtest::KernelThreadId();
    ComPtr<IMemAllocator> allocator = output_->Allocator();
    ComPtr<IMemInputPin> downstream = output_->PeerInput();
    if (!allocator || !downstream) return;
    for (int index = 0; index < config_.samplesToSend; ++index) {
        if (stopWorker_.load()) return;
        ComPtr<IMediaSample> sample;
        if (FAILED(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0))) return;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const long length = std::min(config_.bufferSize, sample->GetSize());
        std::memset(data, index & 0xFF, size_t(length));
        sample->SetActualDataLength(length);
        REFERENCE_TIME start = index * kSampleDuration, stop = start + kSampleDuration;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        if (downstream->Receive(sample.Get()) != S_OK) return;
    }
    if (config_.sendEndOfStream && !stopWorker_.load()) {
        ComPtr<IPin> peer = output_->Peer();
        if (peer) peer->EndOfStream();
    }
}

}  // namespace dshowtest
