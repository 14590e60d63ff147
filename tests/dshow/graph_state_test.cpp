// State changes through IMediaControl and IMediaFilter: order, completeness, intermediate
// states, and streaming while paused or running.
#include "tests/dshow/graph_test_fixture.h"
#include "tests/support/handshake.h"

namespace dshowtest {
namespace {


using Names = std::vector<std::string>;

// Checks the order of state calls through the shared journal, in which filters record the calls
// they get under their labels. Tests that compare the whole journal need it cleared once the graph
// is built; BuildChain does this, while tests that build their own graph clear it themselves where
// needed.
class GraphStateTest : public GraphTest {
protected:
    // source -> converter -> renderer
    void BuildChain(int samples = 0) {
        // With the default of zero samples the chain serves for tests of state calls alone; a
        // positive count makes the source stream once the graph is paused or running.
        source_ = Add(SourceConfig("source", samples));
        converter_ = Add(ConverterConfig("converter", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24));
        renderer_ = Add(RendererConfig("renderer"));
        ASSERT_EQ(Link(source_.Get(), converter_.Get()), S_OK);
        ASSERT_EQ(Link(converter_.Get(), renderer_.Get()), S_OK);
        journal_.Clear();
    }
    // Stops the graph while the filters are still held, then drops the fixture's references so
    // that the base class finds no live test filter.
    void TearDown() override {
        if (control_) control_->Stop();
        source_.Reset();
        converter_.Reset();
        renderer_.Reset();
        GraphTest::TearDown();
    }

    // Asks with a zero timeout, so a transition in progress is reported rather than waited for.
    // The initial -1 is not a valid state and would show up if GetState wrote nothing.
    OAFilterState GraphState(HRESULT* result = nullptr) {
        OAFilterState state = -1;
        const HRESULT hr = control_->GetState(0, &state);
        if (result) *result = hr;
        return state;
    }

    ComPtr<TestFilter> source_, converter_, renderer_;
};

TEST_F(GraphStateTest, EveryChangeGoesRendererFirstThenUpstream) {
    BuildChain();
    const Names upstreamOrder = {"renderer", "converter", "source"};
    ASSERT_EQ(control_->Pause(), S_OK);
    EXPECT_EQ(journal_.WhoGot("Pause"), upstreamOrder);
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(journal_.WhoGot("Run"), upstreamOrder);
    // Drops the entries from Pause and Run, so that the full comparison below covers only what
    // Stop caused.
    journal_.Clear();
    ASSERT_EQ(control_->Stop(), S_OK);
    // Documented: a running graph is paused before it is stopped.
    EXPECT_EQ(journal_.Entries(), (Names{"renderer:Pause", "converter:Pause", "source:Pause",
                                         "renderer:Stop", "converter:Stop", "source:Stop"}));
}

TEST_F(GraphStateTest, OrderDoesNotDependOnTheOrderFiltersWereAdded) {
    // The renderer is added first and the source before the converter, so neither the order of
    // adding nor its reverse matches the expected upstream order.
    ComPtr<TestFilter> renderer = Add(RendererConfig("renderer"));
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0));
    ComPtr<TestFilter> converter = Add(ConverterConfig("converter", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24));
    ComPtr<TestFilter> loner = Add(SourceConfig("loner", 0));
    ASSERT_EQ(Link(converter.Get(), renderer.Get()), S_OK);
    ASSERT_EQ(Link(source.Get(), converter.Get()), S_OK);
    journal_.Clear();
    ASSERT_EQ(control_->Pause(), S_OK);
    const Names paused = journal_.WhoGot("Pause");
    ASSERT_EQ(paused.size(), 4u);
    const auto position = [&](const std::string& who) {
        // Gives the index of the filter in the pause order, or 4 if it is absent. The loner has no
        // connections and so no required place; being below 4 shows only that it was paused.
        return std::find(paused.begin(), paused.end(), who) - paused.begin();
    };
    EXPECT_LT(position("renderer"), position("converter"));
    EXPECT_LT(position("converter"), position("source"));
    EXPECT_LT(position("loner"), 4);
}

TEST_F(GraphStateTest, RunFromStoppedPausesEveryFilterFirst) {
    BuildChain();
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(journal_.Entries(), (Names{"renderer:Pause", "converter:Pause", "source:Pause",
                                         "renderer:Run", "converter:Run", "source:Run"}));
    EXPECT_EQ(GraphState(), State_Running);
}

TEST_F(GraphStateTest, StopReachesEveryFilterEvenWhenOneFails) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0));
    TestFilterConfig failing = RendererConfig("renderer");
    // The renderer is stopped first, so its failure comes while the source is still waiting for
    // its turn. Stop must go on to the source and then return the renderer's error.
    failing.stopResult = E_FAIL;
    ComPtr<TestFilter> renderer = Add(failing);
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    ASSERT_EQ(control_->Pause(), S_OK);
    journal_.Clear();
    EXPECT_EQ(control_->Stop(), E_FAIL);
    EXPECT_EQ(journal_.WhoGot("Stop"), (Names{"renderer", "source"}));
    EXPECT_EQ(source->CurrentState(), State_Stopped);
    // The graph counts as stopped even though Stop returned a failure.
    EXPECT_EQ(GraphState(), State_Stopped);
}

TEST_F(GraphStateTest, GetStateReportsAFilterStillCueing) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0));
    TestFilterConfig cueing = RendererConfig("renderer");
    cueing.cueWhilePaused = true;
    ComPtr<TestFilter> renderer = Add(cueing);
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    // Starting from a failure code shows that GetState really supplied the S_OK.
    HRESULT hr = E_FAIL;
    EXPECT_EQ(GraphState(&hr), State_Stopped);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(control_->Pause(), S_FALSE) << "the transition is not complete";
    EXPECT_EQ(GraphState(&hr), State_Paused);
    // This is a success code: the state returned is the one being entered, and the result tells
    // that a filter has not yet finished entering it.
    EXPECT_EQ(hr, VFW_S_STATE_INTERMEDIATE);
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(GraphState(&hr), State_Running);
    EXPECT_EQ(hr, S_OK);
    OAFilterState* none = nullptr;
    EXPECT_EQ(control_->GetState(0, none), E_POINTER);
}

TEST_F(GraphStateTest, StopWhenReadyPausesThenStops) {
    BuildChain();
    ASSERT_EQ(control_->StopWhenReady(), S_OK);
    EXPECT_EQ(journal_.Entries(), (Names{"renderer:Pause", "converter:Pause", "source:Pause",
                                         "renderer:Stop", "converter:Stop", "source:Stop"}));
    EXPECT_EQ(GraphState(), State_Stopped);
}

TEST_F(GraphStateTest, StopWhenReadyTellsOfAnUnfinishedPause) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0));
    TestFilterConfig cueing = RendererConfig("renderer");
    cueing.cueWhilePaused = true;
    ComPtr<TestFilter> renderer = Add(cueing);
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    // S_FALSE reports the incomplete pause, but the stop is still carried out, as the two states
    // below show.
    EXPECT_EQ(control_->StopWhenReady(), S_FALSE);
    EXPECT_EQ(GraphState(), State_Stopped);
    EXPECT_EQ(renderer->CurrentState(), State_Stopped);
}

TEST_F(GraphStateTest, APausedGraphStreamsToTheEnd) {
    BuildChain(6);
    ASSERT_EQ(control_->Pause(), S_OK);
    // Completion is reported from the paused state too and does not change that state; the graph
    // stays paused until told otherwise.
    EXPECT_EQ(NextEvent(), EC_COMPLETE);
    EXPECT_EQ(renderer_->Samples().size(), 6u);
    EXPECT_EQ(GraphState(), State_Paused);
}

TEST_F(GraphStateTest, StopReturnsWhileTheSourceWaitsForABuffer) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 50));
    TestFilterConfig holding = RendererConfig("renderer");
    holding.holdSamples = true;  // the single buffer never comes back while running
    ComPtr<TestFilter> renderer = Add(holding);
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    // Two steps make sure Stop meets a blocked source: first a sample must have arrived and be
    // held, then the source thread must be seen blocking. Stopping earlier could pass without
    // testing the wait at all.
    ASSERT_TRUE(dvtest::Eventually([&] { return !renderer->Samples().empty(); })) << "no sample arrived";
    ASSERT_TRUE(dvtest::ThreadBlocks(source->SourceThread())) << "the source never waited for a buffer";
    ASSERT_EQ(renderer->Samples().size(), 1u);
    // Stop has to release the source from its wait, since the renderer gives no buffer back while
    // running. If it did not, this call would hang.
    EXPECT_EQ(control_->Stop(), S_OK);
    EXPECT_EQ(source->CurrentState(), State_Stopped);
    EXPECT_LT(renderer->Samples().size(), 50u);
}

TEST_F(GraphStateTest, AStoppedGraphCanRunAgain) {
    BuildChain(3);
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(NextEvent(), EC_COMPLETE);
    ASSERT_EQ(control_->Stop(), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(NextEvent(), EC_COMPLETE) << "a new run ends with a new EC_COMPLETE";
    // The renderer keeps its samples across the stop, so two runs of three give six.
    EXPECT_EQ(renderer_->Samples().size(), 6u);
}

// A clock the graph can hand to its filters.
class FixedClock final : public IReferenceClock {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IReferenceClock) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    // The count starts at 1 for the test's own reference and never deletes the object. It exists
    // so that the test can see whether the graph and its filters gave back every reference they
    // took.
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // lives on the test's stack
    STDMETHODIMP GetTime(REFERENCE_TIME* time) override {
        *time = 5000000;
        return S_OK;
    }
    STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
    ULONG refs_ = 1;
};

TEST_F(GraphStateTest, TheGraphIsAlsoAMediaFilter) {
    BuildChain();
    ComPtr<IMediaFilter> filter = graph_.Query<IMediaFilter>(IID_IMediaFilter);
    ASSERT_TRUE(filter);
    CLSID clsid;
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_FilterGraph);

    FixedClock clock;
    ASSERT_EQ(filter->SetSyncSource(&clock), S_OK);
    ComPtr<IReferenceClock> given;
    ASSERT_EQ(source_->GetSyncSource(given.Put()), S_OK);
    EXPECT_EQ(given.Get(), &clock) << "every filter gets the graph's clock";
    ASSERT_EQ(filter->GetSyncSource(given.Put()), S_OK);
    EXPECT_EQ(given.Get(), &clock);
    // Drops the test's extra reference, so that the final count reflects only the graph and its
    // filters.
    given.Reset();

    ASSERT_EQ(filter->Run(0), S_OK);
    EXPECT_EQ(journal_.WhoGot("Run"), (Names{"renderer", "converter", "source"}));
    FILTER_STATE state;
    ASSERT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    ASSERT_EQ(filter->Stop(), S_OK);
    // The clock is a local variable, while the graph lives on until TearDown. The graph must let
    // go of it here, before the test body returns and destroys it.
    ASSERT_EQ(filter->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(clock.refs_, 1u) << "the graph and its filters let go of the clock";
}

}  // namespace
}  // namespace dshowtest
