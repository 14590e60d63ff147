// The graph's event queue: EC_COMPLETE default handling, pass-through events, the event
// handle, GetEvent and WaitForCompletion.
#include "tests/dshow/graph_test_fixture.h"

namespace dshowtest {
namespace {


// These tests drive the graph from both ends: events enter through a renderer's EndOfStream or a
// direct IMediaEventSink::Notify, and leave through GetEvent or WaitForCompletion. The stream
// tests build and link filters first, call Run, and only then signal ends of stream, so the graph
// can count the renderers it is waiting for. The queue is shared by all the helpers, and each
// successful read removes an event, so the order of reads within a test is part of what it checks.
constexpr long kUserEvent = 0x8000;  // EC_USER: an application-defined event

class GraphEventsTest : public GraphTest {
protected:
    // Two independent streams; their renderers end only when the test says so.
    void BuildTwoStreams() {
        // The sources have no samples to send and no end of stream of their own, so an EC_COMPLETE
        // can only result from EndStream.
        for (int i = 0; i < 2; ++i) {
            TestFilterConfig source = SourceConfig("source" + std::to_string(i), 0);
            source.sendEndOfStream = false;
            sources_[i] = Add(source);
            renderers_[i] = Add(RendererConfig("renderer" + std::to_string(i)));
            ASSERT_EQ(Link(sources_[i].Get(), renderers_[i].Get()), S_OK);
        }
    }
    // Calls the renderer's input pin directly, as an upstream filter would; the source takes no
    // part. It returns void because ASSERT_EQ needs that.
    void EndStream(int i) { ASSERT_EQ(renderers_[i]->InputPin()->EndOfStream(), S_OK); }

    // Does not wait, and hands back the HRESULT so that an empty queue (E_ABORT) can be told from
    // a delivered event. A successful Poll consumes the event and frees its parameters.
    HRESULT Poll(long* code) {
        LONG_PTR p1 = 0, p2 = 0;
        const HRESULT hr = events_->GetEvent(code, &p1, &p2, 0);
        if (SUCCEEDED(hr)) events_->FreeEventParams(*code, p1, p2);
        return hr;
    }

    void Post(long code, LONG_PTR param1 = 0, LONG_PTR param2 = 0) {
        ComPtr<IMediaEventSink> sink = graph_.Query<IMediaEventSink>(IID_IMediaEventSink);
        ASSERT_TRUE(sink);
        ASSERT_EQ(sink->Notify(code, param1, param2), S_OK);
    }

    // The filter references must go before GraphTest::TearDown, which expects no test filter to be
    // left alive. control_ may be empty, because TearDown also runs after a failed SetUp.
    void TearDown() override {
        if (control_) control_->Stop();
        for (auto& filter : sources_) filter.Reset();
        for (auto& filter : renderers_) filter.Reset();
        GraphTest::TearDown();
    }

    ComPtr<TestFilter> sources_[2];
    ComPtr<TestFilter> renderers_[2];
};

TEST_F(GraphEventsTest, OneCompletionOnceEveryRendererHasEnded) {
    BuildTwoStreams();
    ASSERT_EQ(control_->Run(), S_OK);
    long code = 0;
    EndStream(0);
    EXPECT_EQ(Poll(&code), E_ABORT) << "one stream is still going";
    // Completion depends on which renderers have ended, not on how many signals came: two signals
    // from renderer 0 still leave renderer 1 outstanding.
    EndStream(0);
    EXPECT_EQ(Poll(&code), E_ABORT) << "the same renderer twice is still one stream";
    EndStream(1);
    // Starting at -1 shows that the zeros checked below were really written by the event.
    LONG_PTR status = -1, sender = -1;
    EXPECT_EQ(NextEvent(0, &status, &sender), EC_COMPLETE);
    EXPECT_EQ(HRESULT(status), S_OK);
    EXPECT_EQ(sender, 0) << "documented: the graph's own EC_COMPLETE names no filter";
    EXPECT_EQ(Poll(&code), E_ABORT) << "exactly once";
}

TEST_F(GraphEventsTest, UnconnectedRenderersAreNotWaitedFor) {
    BuildTwoStreams();
    // If this renderer were counted, its end would never come and NextEvent(0) would return 0
    // instead of EC_COMPLETE.
    ComPtr<TestFilter> idle = Add(RendererConfig("idle"));
    ASSERT_EQ(control_->Run(), S_OK);
    EndStream(0);
    EndStream(1);
    EXPECT_EQ(NextEvent(0), EC_COMPLETE);
}

TEST_F(GraphEventsTest, StoppingForgetsEndsOfStream) {
    BuildTwoStreams();
    ASSERT_EQ(control_->Run(), S_OK);
    EndStream(0);
    ASSERT_EQ(control_->Stop(), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    // The second run starts with no ends recorded. Renderer 1 alone makes one of two; had renderer
    // 0's earlier end survived the Stop, this call would already complete the graph.
    EndStream(1);
    long code = 0;
    EXPECT_EQ(Poll(&code), E_ABORT) << "renderer 0 ended in the previous run only";
    EndStream(0);
    EXPECT_EQ(NextEvent(0), EC_COMPLETE);
}

TEST_F(GraphEventsTest, WithoutDefaultHandlingEveryRendererIsHeard) {
    BuildTwoStreams();
    // With the default handling cancelled, the graph no longer merges the renderers' EC_COMPLETE
    // events into one, and each reaches the application with its sender in the second parameter.
    ASSERT_EQ(events_->CancelDefaultHandling(EC_COMPLETE), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    EndStream(1);
    EndStream(0);
    LONG_PTR sender = 0;
    EXPECT_EQ(NextEvent(0, nullptr, &sender), EC_COMPLETE);
    // The sender is compared as a number, so the cast to IBaseFilter comes first: a pointer to
    // another base of the same object may have a different address. Renderer 1 ended first and is
    // therefore reported first.
    EXPECT_EQ(sender, LONG_PTR(static_cast<IBaseFilter*>(renderers_[1].Get())));
    EXPECT_EQ(NextEvent(0, nullptr, &sender), EC_COMPLETE);
    EXPECT_EQ(sender, LONG_PTR(static_cast<IBaseFilter*>(renderers_[0].Get())));
    EXPECT_EQ(events_->RestoreDefaultHandling(EC_COMPLETE), S_OK);
    EXPECT_EQ(events_->CancelDefaultHandling(EC_ERRORABORT), E_INVALIDARG) << "it has none";
}

TEST_F(GraphEventsTest, TheEventHandleIsSetWhileEventsWait) {
    OAEVENT handle = 0;
    ASSERT_EQ(events_->GetEventHandle(&handle), S_OK);
    ASSERT_NE(handle, 0);
    HANDLE event = reinterpret_cast<HANDLE>(handle);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    Post(kUserEvent, 1, 2);
    Post(kUserEvent, 3, 4);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "manual reset: waiting leaves it set";
    LONG_PTR first = 0;
    // Two events were posted, so taking one leaves one waiting and the handle stays set. Only
    // taking the second empties the queue and resets it.
    EXPECT_EQ(NextEvent(0, &first), kUserEvent);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(NextEvent(0, &first), kUserEvent);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST_F(GraphEventsTest, GetEventTimesOutOnAnEmptyQueue) {
    long code = -1;
    LONG_PTR p1 = -1, p2 = -1;
    EXPECT_EQ(events_->GetEvent(&code, &p1, &p2, 10), E_ABORT);
    // The queue is empty here too, so E_POINTER rather than E_ABORT shows that the null pointer is
    // checked before the queue.
    EXPECT_EQ(events_->GetEvent(nullptr, &p1, &p2, 0), E_POINTER);
}

TEST_F(GraphEventsTest, AnErrorAbortPassesStraightThroughAndLeavesTheGraphRunning) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 5));
    TestFilterConfig failing = RendererConfig("renderer");
    // The renderer reports this code as the first parameter of EC_ERRORABORT when a sample reaches
    // it. Of the five samples the source could send, only the first is recorded.
    failing.abortOnReceive = VFW_E_RUNTIME_ERROR;
    ComPtr<TestFilter> renderer = Add(failing);
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    LONG_PTR status = 0;
    EXPECT_EQ(NextEvent(5000, &status), EC_ERRORABORT);
    EXPECT_EQ(HRESULT(status), VFW_E_RUNTIME_ERROR);
    OAFilterState state;
    ASSERT_EQ(control_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running) << "documented: no default action";
    EXPECT_EQ(renderer->Samples().size(), 1u) << "the source stopped delivering at S_FALSE";
}

TEST_F(GraphEventsTest, WaitForCompletionEndsAtCompletion) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 4));
    ComPtr<TestFilter> renderer = Add(RendererConfig("renderer"));
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    long code = 0;
    // The wait returns only after the source thread has delivered all four samples and its end of
    // stream, so the sample count can be checked without further waiting.
    EXPECT_EQ(events_->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(renderer->Samples().size(), 4u);
}

TEST_F(GraphEventsTest, WaitForCompletionEndsAtAnErrorAbort) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 5));
    TestFilterConfig failing = RendererConfig("renderer");
    failing.abortOnReceive = E_FAIL;
    ComPtr<TestFilter> renderer = Add(failing);
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    long code = 0;
    // S_OK says only that the wait ended in time; the event code is what tells an abort from a
    // normal completion.
    EXPECT_EQ(events_->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
}

TEST_F(GraphEventsTest, WaitForCompletionTimesOut) {
    BuildTwoStreams();
    ASSERT_EQ(control_->Run(), S_OK);
    EndStream(0);
    long code = -1;
    EXPECT_EQ(events_->WaitForCompletion(30, &code), E_ABORT);
    // A timeout overwrites the caller's -1 with 0, meaning that the graph has not completed.
    EXPECT_EQ(code, 0);
}

TEST_F(GraphEventsTest, WaitForCompletionNeedsARunningGraph) {
    BuildTwoStreams();
    long code = -1;
    EXPECT_EQ(events_->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
    ASSERT_EQ(control_->Pause(), S_OK);
    EXPECT_EQ(events_->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
    // The graph is still paused, which alone would give VFW_E_WRONG_STATE, so the null pointer is
    // checked before the state.
    EXPECT_EQ(events_->WaitForCompletion(0, nullptr), E_POINTER);
}

TEST_F(GraphEventsTest, WaitForCompletionDiscardsOtherEvents) {
    BuildTwoStreams();
    ASSERT_EQ(control_->Run(), S_OK);
    // The queue ends up holding user event, EC_COMPLETE, user event. The wait removes the first
    // two and leaves the third.
    Post(kUserEvent);
    EndStream(0);
    EndStream(1);
    Post(kUserEvent);
    long code = 0;
    EXPECT_EQ(events_->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(NextEvent(0), kUserEvent) << "what came after the completion is still queued";
    EXPECT_EQ(Poll(&code), E_ABORT) << "what came before it is gone";
}

TEST_F(GraphEventsTest, EventsAreQueuedInAnyState) {
    // No filter was added and the graph never left the stopped state, yet the event is queued with
    // both parameters intact.
    Post(kUserEvent, 7, 8);
    LONG_PTR p1 = 0, p2 = 0;
    EXPECT_EQ(NextEvent(0, &p1, &p2), kUserEvent);
    EXPECT_EQ(p1, 7);
    EXPECT_EQ(p2, 8);
}

TEST_F(GraphEventsTest, NoNotifyDropsEvents) {
    ASSERT_EQ(events_->SetNotifyFlags(1), S_OK);  // AM_MEDIAEVENT_NONOTIFY
    long flags = 0;
    ASSERT_EQ(events_->GetNotifyFlags(&flags), S_OK);
    EXPECT_EQ(flags, 1);
    Post(kUserEvent);
    long code = 0;
    // The event was dropped on arrival rather than held back, so clearing the flag later does not
    // bring it out.
    EXPECT_EQ(Poll(&code), E_ABORT);
    ASSERT_EQ(events_->SetNotifyFlags(0), S_OK);
    Post(kUserEvent);
    EXPECT_EQ(NextEvent(0), kUserEvent);
    EXPECT_EQ(events_->SetNotifyFlags(2), E_INVALIDARG);
}

TEST_F(GraphEventsTest, StringParametersAreFreedWithTheEvent) {
    // EC_ERRORABORTEX carries a BSTR the queue owns; the sanitizer build sees a leak otherwise.
    Post(EC_ERRORABORTEX, E_FAIL, LONG_PTR(SysAllocString(u"disk gone")));
    // This event is never read, so its string has to be freed when the graph is torn down.
    Post(EC_ERRORABORTEX, E_FAIL, LONG_PTR(SysAllocString(u"left in the queue")));
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(events_->GetEvent(&code, &p1, &p2, 0), S_OK);
    // The string must be read before FreeEventParams, which releases it. NextEvent would be no use
    // here, since it frees the parameters before returning them.
    EXPECT_EQ(std::u16string(reinterpret_cast<BSTR>(p2)), u"disk gone");
    EXPECT_EQ(events_->FreeEventParams(code, p1, p2), S_OK);
}

}  // namespace
}  // namespace dshowtest
