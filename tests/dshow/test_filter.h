// A small configurable DirectShow filter for the run-time tests, written against the COM
// interfaces alone (no base classes): at most one input pin and one output pin. With only an
// output it is a push source whose worker thread runs while the filter is paused or running;
// with only an input it is a recording renderer that reports EC_COMPLETE at end of stream;
// with both it is a converter that copies each sample to its output.
#pragma once

#include "common/com_ptr.h"
#include "platform/support/multi_interface_object.h"
#include "tests/dshow/state_journal.h"
#include "tests/dshow/test_media.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dshowtest {

class TestInputPin;
class TestOutputPin;

struct TestFilterConfig {
    std::string label = "filter";
    CLSID clsid = GUID_NULL;
    std::vector<GUID> inputSubtypes;   // an input pin accepting these, when not empty
    std::vector<GUID> outputSubtypes;  // an output pin offering these, when not empty
    StateJournal* journal = nullptr;

    // Source and converter output.
    int samplesToSend = 0;
    bool sendEndOfStream = true;
    long bufferSize = 1000;
    long bufferCount = 1;

    // Renderer input.
    ALLOCATOR_PROPERTIES requirements = {};  // cBuffers 0: GetAllocatorRequirements says E_NOTIMPL
    bool provideAllocator = true;            // else GetAllocator answers VFW_E_NO_ALLOCATOR
    HRESULT abortOnReceive = S_OK;           // a failure: sent as EC_ERRORABORT on first sample
    bool holdSamples = false;                // keep every sample until stopped

    // Any filter.
    bool answerMiscFlags = false;  // IAMFilterMiscFlags with the renderer flag
    HRESULT stopResult = S_OK;
    HRESULT joinResult = S_OK;
    bool cueWhilePaused = false;   // GetState reports VFW_S_STATE_INTERMEDIATE while paused
    LONGLONG durationUnits = 0;    // > 0: answers IMediaSeeking with this duration
};

struct RecordedSample {
    long length;
    BYTE firstByte;
    HRESULT timeResult;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
};

class TestFilter final : public dvsupport::MultiInterfaceObject<TestFilter, IBaseFilter, IAMFilterMiscFlags> {
public:
    // The filter with one reference, owned by the caller.
    static ComPtr<TestFilter> Create(const TestFilterConfig& config);
    // Test filters alive in the process, to catch leaks through reference cycles.
    static int LiveCount() { return live_.load(); }

    // IPersist, IMediaFilter, IBaseFilter
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD milliSecsTimeout, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;
    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    // Test access.
    IPin* InputPin();
    IPin* OutputPin();
    const TestFilterConfig& Config() const { return config_; }
    FILTER_STATE CurrentState() const { return FILTER_STATE(state_.load()); }
    IFilterGraph* Graph() const { return graph_.load(); }
    std::u16string JoinedName() const;
    std::vector<RecordedSample> Samples() const;
    int EndOfStreamCount() const { return endOfStreams_.load(); }
    // The allocator the output pin settled on in its last connection, and its properties.
    IMemAllocator* OutputAllocator() const;
    ALLOCATOR_PROPERTIES OutputAllocatorProperties() const;
    // The allocator the input pin was told about (NotifyAllocator).
    IMemAllocator* InputAllocator() const;

    // Called by the pins.
    HRESULT OnReceive(IMediaSample* sample);
    HRESULT OnEndOfStream();
    bool Stopped() const { return state_.load() == State_Stopped; }
    // The kernel id of the thread a source delivers from; 0 before it started.
    pid_t SourceThread() const { return sourceThread_.load(); }
    void NotifyGraph(long code, LONG_PTR param1, LONG_PTR param2);

private:
    explicit TestFilter(const TestFilterConfig& config);
    ~TestFilter() override;

    // IAMFilterMiscFlags and IMediaSeeking are answered only when the configuration asks.
    static IUnknown* MiscFlags(TestFilter* filter);
    static IUnknown* SeekingOf(TestFilter* filter);
    static const dvsupport::InterfaceRow<TestFilter> kInterfaces[5];
    void Record(const char* call);
    void StartStreaming();
    void StopStreaming();
    void SourceLoop();

    class Seeking;

    const TestFilterConfig config_;
    std::unique_ptr<TestInputPin> input_;
    std::unique_ptr<TestOutputPin> output_;
    std::unique_ptr<Seeking> seeking_;
    std::atomic<int> state_{State_Stopped};
    std::atomic<IFilterGraph*> graph_{nullptr};  // not a reference, as documented
    // The graph's event sink, also without a reference: a streaming thread that took one could
    // end up releasing the graph's last reference, and a graph destroyed there stops (joins) it.
    std::atomic<IMediaEventSink*> sink_{nullptr};

    mutable std::mutex lock_;
    std::u16string name_;
    ComPtr<IReferenceClock> clock_;
    std::vector<RecordedSample> samples_;
    std::vector<ComPtr<IMediaSample>> held_;
    bool abortSent_ = false;
    std::atomic<int> endOfStreams_{0};
    std::thread worker_;
    std::atomic<bool> stopWorker_{false};
    std::atomic<pid_t> sourceThread_{0};

    static std::atomic<int> live_;
};

// Sample k of a test source: bytes of value k, times k * kSampleDuration to (k + 1) * ...
constexpr REFERENCE_TIME kSampleDuration = 400000;

}  // namespace dshowtest
