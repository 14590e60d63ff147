// Building a graph: membership and names, direct connection and allocator negotiation,
// disconnection and removal.
#include "tests/dshow/graph_test_fixture.h"

namespace dshowtest {
namespace {


// ---- Membership --------------------------------------------------------------------------------

TEST_F(GraphTest, AddFilterJoinsTheFilterUnderItsName) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0));
    EXPECT_EQ(source->JoinedName(), u"source");
    // Interfaces of one COM object may have different addresses, so the graph is asked for the
    // very interface the filter's pointer is compared with.
    ComPtr<IFilterGraph> asGraph = graph_.Query<IFilterGraph>(IID_IFilterGraph);
    EXPECT_EQ(source->Graph(), asGraph.Get());
    ComPtr<IBaseFilter> found;
    ASSERT_EQ(graph_->FindFilterByName(u"source", found.Put()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IBaseFilter*>(source.Get()));
    EXPECT_EQ(graph_->FindFilterByName(u"nobody", found.Put()), VFW_E_NOT_FOUND);
}

// Covers both ways a name can need work: two filters share a name, and two come with none. All
// four must end up with names that are filled and distinct.
TEST_F(GraphTest, AddFilterMakesNamesUnique) {
    ComPtr<TestFilter> first = TestFilter::Create(SourceConfig("a", 0));
    ComPtr<TestFilter> second = TestFilter::Create(SourceConfig("b", 0));
    ComPtr<TestFilter> third = TestFilter::Create(SourceConfig("c", 0));
    ComPtr<TestFilter> fourth = TestFilter::Create(SourceConfig("d", 0));
    EXPECT_EQ(graph_->AddFilter(first.Get(), u"Twin"), S_OK);
    // This is a success code: the filter has joined, but under a changed name. For a null name the
    // graph makes one up and answers plain S_OK.
    EXPECT_EQ(graph_->AddFilter(second.Get(), u"Twin"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(graph_->AddFilter(third.Get(), nullptr), S_OK);
    EXPECT_EQ(graph_->AddFilter(fourth.Get(), nullptr), S_OK);
    const std::vector<std::u16string> names = FilterNames();
    ASSERT_EQ(names.size(), 4u);
    // Compares each name with those after it, six pairs for four names, so made-up names may not
    // clash with each other or with the given ones.
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(names[i].empty());
        for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
    }
    EXPECT_EQ(names[0], u"Twin");
    EXPECT_EQ(second->JoinedName(), names[1]) << "the filter joins under the name it was given";
}

// A FILTER_INFO holds MAX_FILTER_NAME characters, 128 with the terminator, so the 300 given are
// cut to 127.
TEST_F(GraphTest, LongNamesAreCutToFitAFilterInfo) {
    const std::u16string longName(300, u'x');
    ComPtr<TestFilter> first = TestFilter::Create(SourceConfig("a", 0));
    ComPtr<TestFilter> second = TestFilter::Create(SourceConfig("b", 0));
    EXPECT_EQ(graph_->AddFilter(first.Get(), longName.c_str()), S_OK);
    EXPECT_EQ(graph_->AddFilter(second.Get(), longName.c_str()), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(first->JoinedName().size(), size_t(MAX_FILTER_NAME - 1));
    EXPECT_EQ(second->JoinedName().size(), size_t(MAX_FILTER_NAME - 1));
    // Both names have the full 127 characters and still differ, so whatever makes the second
    // unique must replace part of the text. Added at the end, it would be cut off again.
    EXPECT_NE(first->JoinedName(), second->JoinedName());
}

TEST_F(GraphTest, AFilterThatRefusesToJoinStaysOut) {
    TestFilterConfig config = SourceConfig("stubborn", 0);
    // Makes the filter itself refuse. The graph has to pass that code on and must not keep the
    // filter in its list.
    config.joinResult = E_FAIL;
    ComPtr<TestFilter> filter = TestFilter::Create(config);
    EXPECT_EQ(graph_->AddFilter(filter.Get(), u"stubborn"), E_FAIL);
    EXPECT_TRUE(FilterNames().empty());
    EXPECT_EQ(graph_->AddFilter(nullptr, u"none"), E_POINTER);
}

TEST_F(GraphTest, AFilterIsAddedOnlyOnce) {
    ComPtr<TestFilter> filter = Add(SourceConfig("once", 0));
    // The name is a new one, so the refusal is due to the filter being a member already. Any
    // failure code will do.
    EXPECT_TRUE(FAILED(graph_->AddFilter(filter.Get(), u"again")));
    EXPECT_EQ(FilterNames().size(), 1u);
}

TEST_F(GraphTest, FilterEnumerationNoticesChanges) {
    ComPtr<TestFilter> first = Add(SourceConfig("first", 0));
    ComPtr<IEnumFilters> e;
    ASSERT_EQ(graph_->EnumFilters(e.Put()), S_OK);
    // The enumerator was made before this filter joined, so its view of the graph is now out of
    // date. Next must say so until Reset brings it up to date.
    ComPtr<TestFilter> second = Add(SourceConfig("second", 0));
    IBaseFilter* filter = nullptr;
    ULONG fetched = 0;
    EXPECT_EQ(e->Next(1, &filter, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
    ASSERT_EQ(e->Reset(), S_OK);
    IBaseFilter* both[3] = {};
    // Asks for three and gets two, so the result is S_FALSE and fetched tells how many slots are
    // filled. Those two pointers carry references, released below.
    EXPECT_EQ(e->Next(3, both, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(both[0], static_cast<IBaseFilter*>(first.Get()));
    EXPECT_EQ(both[1], static_cast<IBaseFilter*>(second.Get()));
    both[0]->Release();
    both[1]->Release();
}

TEST_F(GraphTest, RemoveFilterDisconnectsBothEndsAndLetsTheFilterGo) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0));
    ComPtr<TestFilter> renderer = Add(RendererConfig("renderer"));
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    // Unlike Disconnect, which frees the one pin it is given, removing a filter must free the pin
    // at the other end as well.
    ASSERT_EQ(graph_->RemoveFilter(renderer.Get()), S_OK);
    EXPECT_FALSE(PeerOf(source->OutputPin()));
    EXPECT_FALSE(PeerOf(renderer->InputPin()));
    EXPECT_EQ(renderer->Graph(), nullptr);
    EXPECT_EQ(journal_.WhoGot("Leave"), std::vector<std::string>{"renderer"});
    EXPECT_EQ(FilterNames(), std::vector<std::u16string>{u"source"});
    EXPECT_EQ(graph_->RemoveFilter(renderer.Get()), E_FAIL) << "no longer a member";
    EXPECT_EQ(graph_->RemoveFilter(nullptr), E_POINTER);
}

TEST_F(GraphTest, ReleasingTheGraphReleasesConnectedFilters) {
    {
        // The inner scope drops the test's own references, so that the filters then live on
        // through the graph and their connection.
        ComPtr<TestFilter> source = Add(SourceConfig("source", 3));
        ComPtr<TestFilter> renderer = Add(RendererConfig("renderer"));
        ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
        ASSERT_EQ(control_->Run(), S_OK);
    }
    // These pointers belong to the same graph, and either would keep it alive after graph_ is
    // released.
    control_.Reset();
    events_.Reset();
    graph_.Reset();  // still running: the graph stops and frees everything itself
    // Connected pins hold references to each other, so filters would stay alive if the graph
    // dropped its list without breaking the links.
    EXPECT_EQ(TestFilter::LiveCount(), 0);
}

// ---- Direct connection -------------------------------------------------------------------------

TEST_F(GraphTest, ConnectDirectNegotiatesTypeAndAllocator) {
    // The two sides list the same subtypes in opposite order, so the type agreed on shows whose
    // preference counts.
    TestFilterConfig sourceConfig = SourceConfig("source", 0, {MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB24});
    sourceConfig.bufferSize = 1000;
    ComPtr<TestFilter> source = Add(sourceConfig);
    TestFilterConfig rendererConfig = RendererConfig("renderer", {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB555});
    // The fields are buffer count, buffer size, alignment and prefix: at least 3 buffers, aligned
    // to 16 bytes, with no demand on the size.
    rendererConfig.requirements = {3, 0, 16, 0};
    ComPtr<TestFilter> renderer = Add(rendererConfig);

    ASSERT_EQ(graph_->ConnectDirect(source->OutputPin(), renderer->InputPin(), nullptr), S_OK);
    EXPECT_EQ(PeerOf(source->OutputPin()).Get(), renderer->InputPin());
    EXPECT_EQ(PeerOf(renderer->InputPin()).Get(), source->OutputPin());
    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(source->OutputPin()->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB24) << "the receiving pin's preference comes first";

    // The renderer's allocator, sized by the source within the renderer's requirements.
    ASSERT_NE(renderer->InputAllocator(), nullptr);
    EXPECT_EQ(source->OutputAllocator(), renderer->InputAllocator());
    // The count of 3 and the alignment of 16 come from the renderer, the size from the source. Its
    // 1000 bytes are rounded up to a multiple of 16: 63 times 16 is 1008.
    const ALLOCATOR_PROPERTIES props = source->OutputAllocatorProperties();
    EXPECT_EQ(props.cBuffers, 3);
    EXPECT_EQ(props.cbBuffer, 1008);
    EXPECT_EQ(props.cbAlign, 16);
}

TEST_F(GraphTest, ConnectDirectUsesTheGivenMediaType) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0, {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB555}));
    ComPtr<TestFilter> renderer = Add(RendererConfig("renderer", {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB555}));
    // Both pins list RGB24 first, so RGB555 can be the result only if the given type overrides
    // their preferences.
    const AM_MEDIA_TYPE wanted = VideoType(MEDIASUBTYPE_RGB555);
    ASSERT_EQ(graph_->ConnectDirect(source->OutputPin(), renderer->InputPin(), &wanted), S_OK);
    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(renderer->InputPin()->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB555);
}

TEST_F(GraphTest, ASourceWithoutAnAllocatorFromDownstreamMakesItsOwn) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0));
    TestFilterConfig rendererConfig = RendererConfig("renderer");
    // With nothing offered by the input pin, the source has to create the allocator and pass it
    // on, so both ends must still name the same one.
    rendererConfig.provideAllocator = false;
    ComPtr<TestFilter> renderer = Add(rendererConfig);
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    ASSERT_NE(source->OutputAllocator(), nullptr);
    EXPECT_EQ(renderer->InputAllocator(), source->OutputAllocator());
}

// Each call breaks one rule, and the code tells which. In the loop case the converter's input is
// already linked, yet the answer is VFW_E_CIRCULAR_GRAPH, so the loop check comes before the check
// for existing connections.
TEST_F(GraphTest, ConnectRefusesPinsThatCannotBeLinked) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0));
    // Input and output have the same subtype, so a mismatch of types can't be the reason for a
    // refusal.
    ComPtr<TestFilter> converter = Add(ConverterConfig("converter", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24));
    ComPtr<TestFilter> outsider = TestFilter::Create(RendererConfig("outsider"));
    ASSERT_EQ(Link(source.Get(), converter.Get()), S_OK);

    EXPECT_EQ(graph_->ConnectDirect(converter->OutputPin(), outsider->InputPin(), nullptr), VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(graph_->Connect(converter->OutputPin(), outsider->InputPin()), VFW_E_NOT_IN_GRAPH);
    // The pins are passed in the wrong order: the first must be the output and the second the
    // input.
    EXPECT_EQ(graph_->ConnectDirect(converter->InputPin(), converter->OutputPin(), nullptr),
              VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(graph_->Connect(source->OutputPin(), converter->InputPin()), VFW_E_ALREADY_CONNECTED);
    // The converter's output back into its own input would close a loop.
    EXPECT_EQ(graph_->ConnectDirect(converter->OutputPin(), converter->InputPin(), nullptr),
              VFW_E_CIRCULAR_GRAPH);
    EXPECT_EQ(graph_->ConnectDirect(nullptr, converter->InputPin(), nullptr), E_POINTER);
}

TEST_F(GraphTest, ConnectFailsWithoutACommonTypeOrAConverter) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0, {MEDIASUBTYPE_RGB8}));
    ComPtr<TestFilter> renderer = Add(RendererConfig("renderer", {MEDIASUBTYPE_RGB32}));
    EXPECT_EQ(Link(source.Get(), renderer.Get()), VFW_E_CANNOT_CONNECT);
    EXPECT_FALSE(PeerOf(source->OutputPin()));
    // A failed attempt must leave the graph as it was, with no filter added on the way.
    EXPECT_EQ(FilterNames().size(), 2u);
}

TEST_F(GraphTest, DisconnectBreaksOnlyTheGivenEnd) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0));
    ComPtr<TestFilter> renderer = Add(RendererConfig("renderer"));
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    ASSERT_EQ(graph_->Disconnect(source->OutputPin()), S_OK);
    EXPECT_FALSE(PeerOf(source->OutputPin()));
    EXPECT_TRUE(PeerOf(renderer->InputPin())) << "documented: both ends must be disconnected";
    ASSERT_EQ(graph_->Disconnect(renderer->InputPin()), S_OK);
    // The pin is already free, so there is nothing to do. S_FALSE says so without counting as a
    // failure.
    EXPECT_EQ(graph_->Disconnect(renderer->InputPin()), S_FALSE);
}

TEST_F(GraphTest, ReconnectKeepsTheLinkAndItsType) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0, {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB555}));
    ComPtr<TestFilter> renderer = Add(RendererConfig("renderer", {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB555}));
    // RGB24 is first in both lists, so a reconnection that negotiated afresh would end with it.
    // Finding RGB555 afterwards shows that the type of the old connection was used again.
    const AM_MEDIA_TYPE wanted = VideoType(MEDIASUBTYPE_RGB555);
    ASSERT_EQ(graph_->ConnectDirect(source->OutputPin(), renderer->InputPin(), &wanted), S_OK);
    ASSERT_EQ(graph_->Reconnect(renderer->InputPin()), S_OK);
    EXPECT_EQ(PeerOf(source->OutputPin()).Get(), renderer->InputPin());
    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(source->OutputPin()->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB555);
    // Each call frees one end, so both are needed before the link is fully gone and Reconnect has
    // nothing to restore.
    graph_->Disconnect(source->OutputPin());
    graph_->Disconnect(renderer->InputPin());
    EXPECT_EQ(graph_->Reconnect(renderer->InputPin()), VFW_E_NOT_CONNECTED);
}

}  // namespace
}  // namespace dshowtest
