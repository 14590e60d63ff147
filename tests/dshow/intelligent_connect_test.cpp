// IGraphBuilder::Connect through registered converters.
#include "tests/dshow/graph_test_fixture.h"
#include "tests/dshow/test_classes.h"

namespace dshowtest {
namespace {


class IntelligentConnectTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        mapper_ = CreateInstance<IFilterMapper2>(CLSID_FilterMapper2, IID_IFilterMapper2);
        ASSERT_TRUE(mapper_);
        source_ = Add(SourceConfig("source", 0, {MEDIASUBTYPE_RGB24}));
        renderer_ = Add(RendererConfig("renderer", {MEDIASUBTYPE_RGB32}));
    }
    void TearDown() override {
        source_.Reset();
        renderer_.Reset();
        mapper_.Reset();
        GraphTest::TearDown();
    }

    void Register(const CLSID& clsid, LPCWSTR name, DWORD merit, const GUID& in, const GUID& out) {
        ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), clsid, name, merit, in, out), S_OK);
    }

    // The class of the filter that feeds the renderer.
    CLSID ClassFeedingRenderer() {
        ComPtr<IPin> upstream = PeerOf(renderer_->InputPin());
        CLSID clsid = GUID_NULL;
        if (!upstream) return clsid;
        PIN_INFO info = {};
        upstream->QueryPinInfo(&info);
        info.pFilter->GetClassID(&clsid);
        info.pFilter->Release();
        return clsid;
    }

    ComPtr<IFilterMapper2> mapper_;
    ComPtr<TestFilter> source_;
    ComPtr<TestFilter> renderer_;
};

TEST_F(IntelligentConnectTest, InsertsARegisteredConverter) {
    Register(kConverter24To32, u"Converter", MERIT_NORMAL, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32);
    ASSERT_EQ(Link(source_.Get(), renderer_.Get()), S_OK);
    EXPECT_EQ(ClassFeedingRenderer(), kConverter24To32);
    const std::vector<std::u16string> names = FilterNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[2], u"Converter") << "added under its registered name";
}

TEST_F(IntelligentConnectTest, TheInsertedConverterCarriesTheStream) {
    Register(kConverter24To32, u"Converter", MERIT_NORMAL, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32);
    ComPtr<TestFilter> source = Add(SourceConfig("streaming source", 4, {MEDIASUBTYPE_RGB24}));
    ComPtr<TestFilter> renderer = Add(RendererConfig("streaming renderer", {MEDIASUBTYPE_RGB32}));
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(NextEvent(), EC_COMPLETE);
    const std::vector<RecordedSample> samples = renderer->Samples();
    ASSERT_EQ(samples.size(), 4u);
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].firstByte, BYTE(i));
        EXPECT_EQ(samples[i].start, REFERENCE_TIME(i) * kSampleDuration);
    }
}

TEST_F(IntelligentConnectTest, PrefersTheHigherMerit) {
    Register(kOtherConverter24To32, u"Unlikely", MERIT_UNLIKELY, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32);
    Register(kConverter24To32, u"Normal", MERIT_NORMAL, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32);
    const int unlikelyBefore = CreatedCount(kOtherConverter24To32);
    ASSERT_EQ(Link(source_.Get(), renderer_.Get()), S_OK);
    EXPECT_EQ(ClassFeedingRenderer(), kConverter24To32);
    EXPECT_EQ(CreatedCount(kOtherConverter24To32), unlikelyBefore) << "never needed, never made";
}

TEST_F(IntelligentConnectTest, NeverTriesADoNotUseFilter) {
    Register(kDoNotUseConverter24To32, u"Do not use", MERIT_DO_NOT_USE, MEDIASUBTYPE_RGB24,
             MEDIASUBTYPE_RGB32);
    const int before = CreatedCount(kDoNotUseConverter24To32);
    EXPECT_EQ(Link(source_.Get(), renderer_.Get()), VFW_E_CANNOT_CONNECT);
    EXPECT_EQ(CreatedCount(kDoNotUseConverter24To32), before);
    EXPECT_EQ(FilterNames().size(), 2u);
}

TEST_F(IntelligentConnectTest, RemovesAConverterThatLeadsNowhere) {
    Register(kDeadEndConverter24To8, u"Dead end", MERIT_PREFERRED, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB8);
    Register(kConverter24To32, u"Converter", MERIT_NORMAL, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32);
    const int deadEndsBefore = CreatedCount(kDeadEndConverter24To8);
    ASSERT_EQ(Link(source_.Get(), renderer_.Get()), S_OK);
    EXPECT_EQ(CreatedCount(kDeadEndConverter24To8), deadEndsBefore + 1) << "tried first";
    EXPECT_EQ(ClassFeedingRenderer(), kConverter24To32);
    const std::vector<std::u16string> names = FilterNames();
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Dead end"), 0);
}

TEST_F(IntelligentConnectTest, LeavesTheGraphAsItWasWhenNothingFits) {
    Register(kDeadEndConverter24To8, u"Dead end", MERIT_NORMAL, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB8);
    EXPECT_EQ(Link(source_.Get(), renderer_.Get()), VFW_E_CANNOT_CONNECT);
    EXPECT_EQ(FilterNames(), (std::vector<std::u16string>{u"source", u"renderer"}));
    EXPECT_FALSE(PeerOf(source_->OutputPin()));
}

TEST_F(IntelligentConnectTest, ChainsTwoConverters) {
    Register(kConverter24To555, u"24 to 555", MERIT_NORMAL, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB555);
    Register(kConverter555To32, u"555 to 32", MERIT_NORMAL, MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB32);
    ASSERT_EQ(Link(source_.Get(), renderer_.Get()), S_OK);
    EXPECT_EQ(ClassFeedingRenderer(), kConverter555To32);
    EXPECT_EQ(FilterNames().size(), 4u);
}

TEST_F(IntelligentConnectTest, AnUncreatableRegistrationIsSkipped) {
    Register(kUnregisteredClass, u"Ghost", MERIT_PREFERRED, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32);
    Register(kConverter24To32, u"Converter", MERIT_NORMAL, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32);
    ASSERT_EQ(Link(source_.Get(), renderer_.Get()), S_OK);
    EXPECT_EQ(ClassFeedingRenderer(), kConverter24To32);
}

TEST_F(IntelligentConnectTest, ADirectConnectionNeedsNoConverter) {
    Register(kConverter24To32, u"Converter", MERIT_NORMAL, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32);
    ComPtr<TestFilter> direct = Add(RendererConfig("direct", {MEDIASUBTYPE_RGB24}));
    const int before = CreatedCount(kConverter24To32);
    ASSERT_EQ(graph_->RemoveFilter(renderer_.Get()), S_OK);
    ASSERT_EQ(Link(source_.Get(), direct.Get()), S_OK);
    EXPECT_EQ(CreatedCount(kConverter24To32), before);
    EXPECT_EQ(PeerOf(source_->OutputPin()).Get(), direct->InputPin());
}

}  // namespace
}  // namespace dshowtest
