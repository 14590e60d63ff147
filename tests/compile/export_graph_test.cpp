// The export graph with the real filters: the links it makes, the pin searches and the
// teardown walk, observed through the graph manager.
#include <gtest/gtest.h>

#include <dshow.h>

#include <cstdlib>

#include "common/com_ptr.h"
#include "compile/export_graph.h"
#include "compile/graph_manager.h"
#include "compile/graph_teardown.h"
#include "compile/pin_search.h"
#include "compile/run_compile.h"
#include "compile/queried_pin_info.h"
#include "tests/compile/export_test_env.h"
#include "tests/compile/fake_host.h"

namespace {

int FilterCount(IGraphBuilder* graph) {
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Put()))) return -1;
    int n = 0;
    for (;;) {
        ComPtr<IBaseFilter> f;
        if (filters->Next(1, f.Put(), nullptr) != S_OK) break;
        ++n;
    }
    return n;
}

// The filter on the other side of `pin`'s connection.
ComPtr<IBaseFilter> PeerFilterOf(IPin* pin) {
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> peer;
    if (!pin || FAILED(pin->ConnectedTo(peer.Put())) || !peer) return filter;
    QueriedPinInfo info;
    if (SUCCEEDED(info.Query(peer.Get()))) filter = ComPtr<IBaseFilter>::Share(info.Filter());
    return filter;
}

class ExportGraphTest : public exporttest::FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        if (HasFatalFailure()) return;
        record_ = host_.MakeCompileRecord(dir_.File("graph.avi").c_str(), 0, 3);
        ASSERT_EQ(graph_.Build(record_), S_OK);
        ASSERT_NE(g_graphManager, nullptr);
        ASSERT_EQ(graph_.Delivery()->QueryInterface(IID_IBaseFilter, source_.PutVoid()), S_OK);
        ASSERT_EQ(FindPinByNameChar(source_.Get(), PINDIR_OUTPUT, 0, WCHAR('A'), &sourceAudio_), S_OK);
        multiplexer_ = PeerFilterOf(sourceAudio_.Get());
        ASSERT_TRUE(multiplexer_);
        writer_ = PeerFilterOf(FindPinByDirection(multiplexer_.Get(), PINDIR_OUTPUT).Get());
        ASSERT_TRUE(writer_);
    }
    void TearDown() override {
        writer_.Reset();
        multiplexer_.Reset();
        sourceAudio_.Reset();
        source_.Reset();
        graph_.Finish();
        FeedTest::TearDown();
    }

    FakeHost host_;
    host::CompileRecord record_{};
    ExportGraph graph_;
    ComPtr<IBaseFilter> source_;
    ComPtr<IPin> sourceAudio_;
    ComPtr<IBaseFilter> multiplexer_;
    ComPtr<IBaseFilter> writer_;
};

TEST_F(ExportGraphTest, SoundGoesToTheMultiplexersSecondInput) {
    ComPtr<IPin> peer;
    ASSERT_EQ(sourceAudio_->ConnectedTo(peer.Put()), S_OK);
    QueriedPinInfo info;
    ASSERT_EQ(info.Query(peer.Get()), S_OK);
    EXPECT_EQ(info.Direction(), PINDIR_INPUT);
    EXPECT_TRUE(info.NameHasAt(7, WCHAR('2')));
}

TEST_F(ExportGraphTest, PicturesGoThroughTheEncoderToTheMultiplexersFirstInput) {
    ComPtr<IPin> video;
    ASSERT_EQ(FindPinByNameChar(source_.Get(), PINDIR_OUTPUT, 0, WCHAR('V'), &video), S_OK);
    ComPtr<IBaseFilter> next = PeerFilterOf(video.Get());
    ASSERT_TRUE(next);
    // The encoder, or a converter the graph manager put before it: either way the chain
    // reaches the multiplexer's first input.
    for (int hops = 0; hops < 4 && next.Get() != multiplexer_.Get(); ++hops) {
        next = PeerFilterOf(FindPinByDirection(next.Get(), PINDIR_OUTPUT).Get());
        ASSERT_TRUE(next);
    }
    EXPECT_EQ(next.Get(), multiplexer_.Get());
}

TEST_F(ExportGraphTest, TearDownOfAFilterWithNothingDownstreamRemovesNothing) {
    const int before = FilterCount(g_graphManager);
    TearDownDownstream(writer_.Get());
    EXPECT_EQ(FilterCount(g_graphManager), before);
}

TEST_F(ExportGraphTest, TearDownTakesOnlyWhatLiesDownstream) {
    const int before = FilterCount(g_graphManager);
    ASSERT_GE(before, 4);
    TearDownDownstream(multiplexer_.Get());
    EXPECT_EQ(FilterCount(g_graphManager), before - 1) << "the file writer goes, the multiplexer stays";
    TearDownDownstream(source_.Get());
    EXPECT_EQ(FilterCount(g_graphManager), 1) << "only the source is left";
}

TEST_F(ExportGraphTest, FinishLeavesAnEmptyGraphAndNoGraphManager) {
    ComPtr<IGraphBuilder> kept = ComPtr<IGraphBuilder>::Share(g_graphManager);
    ASSERT_TRUE(SUCCEEDED(graph_.Start()));
    EXPECT_EQ(graph_.EndStreams(), S_FALSE);
    EXPECT_EQ(graph_.Finish(), S_OK);
    EXPECT_EQ(FilterCount(kept.Get()), 0);
    EXPECT_EQ(g_graphManager, nullptr);
}

// An encoder that takes only RGB32 makes intelligent connection put the platform's colour
// converter between the source's RGB24 output and the encoder; the walk from the source in
// Finish must take it away with the rest.
class ExportGraphWithConverterTest : public ExportGraphTest {
protected:
    void SetUp() override {
        setenv("DV_DVENC_INPUT", "rgb32", 1);
        ExportGraphTest::SetUp();
    }
    void TearDown() override {
        ExportGraphTest::TearDown();
        unsetenv("DV_DVENC_INPUT");
    }
};

TEST_F(ExportGraphWithConverterTest, TheInsertedConverterGoesWithTheTeardown) {
    ComPtr<IGraphBuilder> kept = ComPtr<IGraphBuilder>::Share(g_graphManager);
    EXPECT_EQ(FilterCount(kept.Get()), 5) << "source, converter, encoder, multiplexer, file writer";
    ComPtr<IPin> sourceVideo;
    ASSERT_EQ(FindPinByNameChar(source_.Get(), PINDIR_OUTPUT, 0, WCHAR('V'), &sourceVideo), S_OK);
    ComPtr<IBaseFilter> next = PeerFilterOf(sourceVideo.Get());
    ASSERT_TRUE(next);
    CLSID clsid = {};
    ASSERT_EQ(next->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_Colour)) << "the source feeds the converter";
    next.Reset();
    sourceVideo.Reset();

    ASSERT_TRUE(SUCCEEDED(graph_.Start()));
    EXPECT_EQ(graph_.EndStreams(), S_FALSE);
    writer_.Reset();
    multiplexer_.Reset();
    sourceAudio_.Reset();
    source_.Reset();
    EXPECT_EQ(graph_.Finish(), S_OK);
    EXPECT_EQ(FilterCount(kept.Get()), 0);
}

TEST_F(ExportGraphTest, ASecondExportWhileOneIsBuiltIsRefused) {
    ExportGraph second;
    EXPECT_EQ(second.Build(record_), E_UNEXPECTED);
    EXPECT_NE(g_graphManager, nullptr) << "the first export keeps its graph";
}

class PinSearch : public exporttest::FeedTest {};

TEST_F(PinSearch, TheMultiplexerOffersItsSecondInputOnlyOnceTheFirstIsConnected) {
    ComPtr<IBaseFilter> multiplexer;
    ASSERT_EQ(CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               multiplexer.PutVoid()),
              S_OK);
    EXPECT_TRUE(FindPinByDirection(multiplexer.Get(), PINDIR_INPUT));
    EXPECT_TRUE(FindPinByDirection(multiplexer.Get(), PINDIR_OUTPUT));
    ComPtr<IPin> second;
    EXPECT_EQ(FindPinByNameChar(multiplexer.Get(), PINDIR_INPUT, 7, WCHAR('2'), &second), VFW_E_NOT_FOUND);
    EXPECT_FALSE(second);
}

TEST_F(PinSearch, APositionPastTheEndOfEveryNameMatchesNothing) {
    ComPtr<IBaseFilter> writer;
    ASSERT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               writer.PutVoid()),
              S_OK);
    ComPtr<IPin> pin;
    EXPECT_EQ(FindPinByNameChar(writer.Get(), PINDIR_INPUT, 100, WCHAR(0), &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(FindPinByNameChar(writer.Get(), PINDIR_INPUT, 1000, WCHAR('x'), &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(FindPinByNameChar(nullptr, PINDIR_INPUT, 0, WCHAR('x'), &pin), E_POINTER);
    EXPECT_FALSE(FindPinByDirection(nullptr, PINDIR_INPUT));
}

}  // namespace
