// A filter graph manager per test, and ready-made test filters to put in it.
#pragma once

#include "tests/dshow/com_test_environment.h"
#include "tests/dshow/state_journal.h"
#include "tests/dshow/test_filter.h"

#include <string>
#include <vector>

namespace dshowtest {

// Each test gets a new filter graph with its control and event interfaces, and builds its content
// with a config helper, then Add, then Link. The configs share one journal, so calls to different
// filters can be compared in order. Filters hold a pointer to that journal, so they must be gone
// before the fixture is. Derived fixtures that keep filters release them before calling this
// TearDown, which checks that none is left.
class GraphTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        graph_ = CreateInstance<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        ASSERT_TRUE(graph_);
        control_ = graph_.Query<IMediaControl>(IID_IMediaControl);
        events_ = graph_.Query<IMediaEventEx>(IID_IMediaEventEx);
        ASSERT_TRUE(control_ && events_);
    }
    void TearDown() override {
        // Streaming has to end before the references go. All three pointers refer to the same
        // graph, which can only be destroyed, and release its filters, once the last is reset.
        if (control_) control_->Stop();
        events_.Reset();
        control_.Reset();
        graph_.Reset();
        EXPECT_EQ(TestFilter::LiveCount(), 0) << "every test filter goes with the graph";
        ComTest::TearDown();
    }

    TestFilterConfig SourceConfig(const std::string& label, int samples,
                                  std::vector<GUID> subtypes = {MEDIASUBTYPE_RGB24}) {
        TestFilterConfig config;
        config.label = label;
        // Only output subtypes are set, which makes the filter a source; a renderer has only input
        // subtypes, and a converter has both.
        config.outputSubtypes = std::move(subtypes);
        config.samplesToSend = samples;
        config.journal = &journal_;
        return config;
    }
    TestFilterConfig RendererConfig(const std::string& label,
                                    std::vector<GUID> subtypes = {MEDIASUBTYPE_RGB24}) {
        TestFilterConfig config;
        config.label = label;
        config.inputSubtypes = std::move(subtypes);
        config.journal = &journal_;
        return config;
    }
    TestFilterConfig ConverterConfig(const std::string& label, const GUID& in, const GUID& out) {
        TestFilterConfig config;
        config.label = label;
        config.inputSubtypes = {in};
        config.outputSubtypes = {out};
        config.journal = &journal_;
        return config;
    }

    // A new filter, already added to the graph under `label`.
    ComPtr<TestFilter> Add(const TestFilterConfig& config) {
        ComPtr<TestFilter> filter = TestFilter::Create(config);
        // Widens the label one char at a time, which is correct only for ASCII labels.
        const std::u16string name(config.label.begin(), config.label.end());
        EXPECT_EQ(graph_->AddFilter(filter.Get(), name.c_str()), S_OK);
        return filter;
    }

    HRESULT Link(TestFilter* from, TestFilter* to) {
        // Connect may insert other filters to make a connection work, unlike ConnectDirect, so
        // tests that expect a direct link use matching subtypes.
        return graph_->Connect(from->OutputPin(), to->InputPin());
    }

    // Waits (bounded) for the next event the application gets.
    long NextEvent(long timeoutMs = 5000, LONG_PTR* param1 = nullptr, LONG_PTR* param2 = nullptr) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // Returns 0 on a timeout or failure and leaves the caller's parameters untouched.
        if (events_->GetEvent(&code, &p1, &p2, timeoutMs) != S_OK) return 0;
        events_->FreeEventParams(code, p1, p2);
        // These are handed out after being freed: numbers stay valid, but a string parameter can
        // no longer be read.
        if (param1) *param1 = p1;
        if (param2) *param2 = p2;
        return code;
    }

    std::vector<std::u16string> FilterNames() {
        std::vector<std::u16string> names;
        ComPtr<IEnumFilters> e;
        if (FAILED(graph_->EnumFilters(e.Put()))) return names;
        IBaseFilter* filter = nullptr;
        ULONG fetched = 0;
        while (e->Next(1, &filter, &fetched) == S_OK) {
            FILTER_INFO info = {};
            filter->QueryFilterInfo(&info);
            // QueryFilterInfo adds a reference to the graph it returns; keeping it would hold the
            // graph alive past TearDown. The filter from Next likewise carries a reference,
            // released below.
            if (info.pGraph) info.pGraph->Release();
            names.push_back(info.achName);
            filter->Release();
        }
        return names;
    }

    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEventEx> events_;
    StateJournal journal_;
};

// Gives an empty pointer when the pin is not connected.
inline ComPtr<IPin> PeerOf(IPin* pin) {
    ComPtr<IPin> peer;
    pin->ConnectedTo(peer.Put());
    return peer;
}

}  // namespace dshowtest
