// What the media filters offer and accept at connection time: the encoder's formats (and
// the test setting that narrows them), the multiplexer's growing set of inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/dv_facts.h"
#include "tests/media/avi_test_support.h"
#include "tests/media/hresult_assertions.h"
#include "tests/media/media_test_graph.h"
#include "tests/media/test_source_filter.h"

namespace mediatest {
namespace {

// Asks the DV encoder and the AVI multiplexer what their pins offer and accept, through
// QueryAccept, EnumMediaTypes and real connections; the graph is never run and no samples flow.
// Each test puts its filters into a fresh graph with Add or AddSource. Both return plain pointers
// that the caller must not release, because filters_ holds the references until TearDown. TearDown
// drops those references first, then the graph, then the platform.
class FilterPinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(!dir_.Path().empty());
        platform_ = std::make_unique<TestPlatform>(dir_.Path());
        graph_ = std::make_unique<TestGraph>();
        ASSERT_TRUE(graph_->ok());
    }
    void TearDown() override {
        filters_.clear();
        graph_.reset();
        platform_.reset();
    }
    IBaseFilter* Add(REFCLSID clsid) {
        // Growth of the vector moves only the ComPtrs and not the filters, so pointers returned by
        // earlier calls stay valid.
        filters_.push_back(graph_->Add(clsid, nullptr));
        return filters_.back().Get();
    }
    IBaseFilter* AddSource(const CMediaType& type, long bytes) {
        // The source has one output pin that proposes exactly this type, with buffers of the given
        // size.
        CTestSource* source = CTestSource::Create({{u"Out", type, bytes}});
        filters_.emplace_back(source->AsFilter());
        graph_->AddFilter(source->AsFilter(), nullptr);
        return source->AsFilter();
    }

    dvtest::TempDir dir_;
    std::unique_ptr<TestPlatform> platform_;
    std::unique_ptr<TestGraph> graph_;
    std::vector<ComPtr<IBaseFilter>> filters_;
};

// QueryAccept may refuse with S_FALSE, which SUCCEEDED counts as success, so callers compare the
// result with S_OK.
HRESULT Accepts(IPin* pin, const CMediaType& type) { return pin->QueryAccept(&type); }

TEST_F(FilterPinsTest, EncoderTakes720x480Rgb24AndRgb32EitherWayUp) {
    ComPtr<IPin> in = PinOf(Add(CLSID_DVVideoEnc), PINDIR_INPUT);
    for (int bits : {24, 32}) {
        for (bool bottomUp : {true, false}) {
            EXPECT_EQ(Accepts(in.Get(), RgbVideoType(bits, bottomUp)), S_OK) << bits << " " << bottomUp;
        }
    }
    CMediaType small = RgbVideoType(24, true);
    // Only the width changes, in the type's own format block; the rest still describes an accepted
    // 720 x 480 picture.
    reinterpret_cast<VIDEOINFOHEADER*>(small.Format())->bmiHeader.biWidth = 640;
    EXPECT_NE(Accepts(in.Get(), small), S_OK) << "DV has no 640-pixel picture";
    EXPECT_NE(Accepts(in.Get(), PcmType32k()), S_OK);
}

TEST_F(FilterPinsTest, Rgb32SettingNarrowsTheEncoderInput) {
    // The variable is set before the encoder is created and stays set until the test ends, so it
    // holds whenever the filter reads it.
    ScopedEnv rgb32("DV_DVENC_INPUT", "rgb32");
    ComPtr<IPin> in = PinOf(Add(CLSID_DVVideoEnc), PINDIR_INPUT);
    EXPECT_NE(Accepts(in.Get(), RgbVideoType(24, true)), S_OK);
    EXPECT_EQ(Accepts(in.Get(), RgbVideoType(32, true)), S_OK);
}

TEST_F(FilterPinsTest, EncoderInputProposesNoTypeOfItsOwn) {
    ComPtr<IPin> in = PinOf(Add(CLSID_DVVideoEnc), PINDIR_INPUT);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_SUCCEEDED(in->EnumMediaTypes(types.Put()));
    AM_MEDIA_TYPE* offered = nullptr;
    ULONG fetched = 0;
    // S_FALSE means that fewer types came back than were asked for; with none fetched there is
    // nothing to free.
    EXPECT_EQ(types->Next(1, &offered, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

// The encoder holds input samples while it encodes them, so an upstream that asks for one
// buffer must still be granted more: one for each frame in flight and one to fill.
TEST_F(FilterPinsTest, EncoderInputGrantsMoreBuffersThanASingleBufferSourceAsks) {
    IBaseFilter* encoder = Add(CLSID_DVVideoEnc);
    // One 24-bit frame takes 720 * 3 * 480 = 1036800 bytes, which the granted buffers must hold as
    // well.
    IBaseFilter* source = AddSource(RgbVideoType(24, true), 720 * 3 * 480);
    ComPtr<IPin> in = PinOf(encoder, PINDIR_INPUT);
    ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(source, PINDIR_OUTPUT).Get(), in.Get()));
    ComPtr<IMemInputPin> transport = in.Query<IMemInputPin>(IID_IMemInputPin);
    ASSERT_TRUE(transport);
    ComPtr<IMemAllocator> allocator;
    // The allocator is settled while the pins connect, so its properties can be read straight
    // away, without pausing the graph.
    ASSERT_SUCCEEDED(transport->GetAllocator(allocator.Put()));
    ALLOCATOR_PROPERTIES granted{};
    ASSERT_SUCCEEDED(allocator->GetProperties(&granted));
    EXPECT_GE(granted.cBuffers, 3) << "a source asking for one buffer would wait for every encode";
    EXPECT_GE(granted.cbBuffer, 720 * 3 * 480);
}

TEST_F(FilterPinsTest, EncoderOutputIsNtscDvsd) {
    ComPtr<IPin> out = PinOf(Add(CLSID_DVVideoEnc), PINDIR_OUTPUT);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_SUCCEEDED(out->EnumMediaTypes(types.Put()));
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(types->Next(1, &mt, nullptr), S_OK);
    EXPECT_TRUE(mt->majortype == MEDIATYPE_Video);
    EXPECT_TRUE(mt->subtype == MEDIASUBTYPE_dvsd);
    EXPECT_TRUE(mt->formattype == FORMAT_VideoInfo);
    EXPECT_TRUE(mt->bFixedSizeSamples);
    EXPECT_EQ(mt->lSampleSize, 120000u);
    ASSERT_GE(mt->cbFormat, sizeof(VIDEOINFOHEADER));
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    // In units of 100 ns, 1001/30000 s is 333666.67, which rounds up to 333667.
    EXPECT_EQ(vih->AvgTimePerFrame, 333667);
    EXPECT_EQ(vih->bmiHeader.biCompression, MAKEFOURCC('d', 'v', 's', 'd'));
    EXPECT_EQ(vih->bmiHeader.biWidth, 720);
    EXPECT_EQ(vih->bmiHeader.biHeight, 480);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 120000u);
    // Next hands over ownership of the type; DeleteMediaType frees the format block along with the
    // structure.
    DeleteMediaType(mt);
}

TEST_F(FilterPinsTest, MultiplexerOffersANewFreeInputAfterEachConnection) {
    IBaseFilter* mux = Add(CLSID_AviDest);
    EXPECT_EQ(PinNames(mux), (std::vector<std::u16string>{u"AVI Out", u"Input 01"}));
    IBaseFilter* encoder = Add(CLSID_DVVideoEnc);
    // The encoder's output connects although nothing feeds its input. PinOf without an index takes
    // the first input, and the connection makes the multiplexer add "Input 02".
    ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(encoder, PINDIR_OUTPUT).Get(), PinOf(mux, PINDIR_INPUT).Get()));
    EXPECT_EQ(PinNames(mux), (std::vector<std::u16string>{u"AVI Out", u"Input 01", u"Input 02"}));

    IBaseFilter* sound = AddSource(PcmType32k(), 8192);
    // The index counts from zero among the input pins only, so 1 means "Input 02" even though "AVI
    // Out" is listed before both inputs.
    ComPtr<IPin> second = PinOf(mux, PINDIR_INPUT, 1);
    PIN_INFO info{};
    ASSERT_SUCCEEDED(second->QueryPinInfo(&info));
    // QueryPinInfo adds a reference to the filter it reports, and the caller must release it.
    info.pFilter->Release();
    EXPECT_EQ(info.achName[7], u'2') << "the export finds the sound input by this character";
    ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(sound, PINDIR_OUTPUT).Get(), second.Get()));
    EXPECT_EQ(PinNames(mux).back(), u"Input 03");
}

TEST_F(FilterPinsTest, MultiplexerTakesOneDvStreamAndAnyPcmButNothingElse) {
    IBaseFilter* mux = Add(CLSID_AviDest);
    IBaseFilter* encoder = Add(CLSID_DVVideoEnc);
    ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(encoder, PINDIR_OUTPUT).Get(), PinOf(mux, PINDIR_INPUT).Get()));
    ComPtr<IPin> free = PinOf(mux, PINDIR_INPUT, 1);
    ComPtr<IEnumMediaTypes> types;
    // This is the type the multiplexer has just accepted on its first input, so the refusal below
    // comes from the stream already connected and not from the format.
    ASSERT_SUCCEEDED(PinOf(encoder, PINDIR_OUTPUT)->EnumMediaTypes(types.Put()));
    AM_MEDIA_TYPE* dv = nullptr;
    ASSERT_EQ(types->Next(1, &dv, nullptr), S_OK);
    EXPECT_NE(free->QueryAccept(dv), S_OK) << "a second video stream";
    DeleteMediaType(dv);
    EXPECT_EQ(Accepts(free.Get(), PcmType32k()), S_OK);
    EXPECT_NE(Accepts(free.Get(), RgbVideoType(24, true)), S_OK) << "uncompressed video";
}

TEST_F(FilterPinsTest, MultiplexerOutputIsAnAviByteStream) {
    ComPtr<IPin> out = PinOf(Add(CLSID_AviDest), PINDIR_OUTPUT);
    ComPtr<IEnumMediaTypes> types;
    // The byte stream type is on offer even though no input has been connected yet.
    ASSERT_SUCCEEDED(out->EnumMediaTypes(types.Put()));
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(types->Next(1, &mt, nullptr), S_OK);
    EXPECT_TRUE(mt->majortype == MEDIATYPE_Stream);
    EXPECT_TRUE(mt->subtype == MEDIASUBTYPE_Avi);
    DeleteMediaType(mt);
}

}  // namespace
}  // namespace mediatest
