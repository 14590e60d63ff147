// The colour space converter as intelligent connection uses it: registered with the filter
// mapper, inserted between an RGB24 source and an encoder that takes RGB32 only, and taken
// out again by the export's teardown walk.
#include <gtest/gtest.h>

#include <algorithm>

#include <dv_com_builtin.h>
#include <dv_registry.h>
#include "tests/media/export_graph_fixture.h"

namespace mediatest {
namespace {

bool Contains(const std::vector<CLSID>& classes, const CLSID& clsid) {
    return std::find(classes.begin(), classes.end(), clsid) != classes.end();
}

// The mapper's answer to "what takes RGB24 video and gives RGB32": the classes it offers.
std::vector<CLSID> FiltersFromRgb24ToRgb32() {
    // An empty list stands for a failed mapper call as well as for no match, so a test that
    // expects a class in it fails in both cases.
    std::vector<CLSID> found;
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper.PutVoid()))) {
        return found;
    }
    const GUID in[2] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB24};
    const GUID out[2] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB32};
    ComPtr<IEnumMoniker> monikers;
    // MERIT_DO_NOT_USE + 1 is the lowest merit accepted, which leaves out filters registered as
    // not for automatic use. Both an input and an output pin are asked for, so a renderer or a
    // source does not qualify.
    if (FAILED(mapper->EnumMatchingFilters(monikers.Put(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, in, nullptr,
                                           nullptr, FALSE, TRUE, 1, out, nullptr, nullptr)) ||
        !monikers) {
        return found;
    }
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        ComPtr<IMoniker> held(moniker);
        ComPtr<IBaseFilter> filter;
        CLSID clsid{};
        // The class comes from the created filter and not from its registration, so an entry whose
        // filter cannot be created is left out of the list.
        if (SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid())) &&
            SUCCEEDED(filter->GetClassID(&clsid))) {
            found.push_back(clsid);
        }
    }
    return found;
}

class ColourConverterGraph : public ExportGraphTest {};

TEST_F(ColourConverterGraph, ListedByThePlatformsSetUpAndCreatingAnEncoderWritesNothing) {
    EXPECT_TRUE(Contains(FiltersFromRgb24ToRgb32(), CLSID_Colour)) << "the platform's set-up lists it";
    // The bytes are read before the encoder exists and compared with a second read afterwards, so
    // an entry added, changed or reordered in between would show.
    const std::vector<uint8_t> registry = dvmedia::avitest::ReadFileBytes(DvRegistryPath());
    ComPtr<IBaseFilter> encoder = graph_->Add(CLSID_DVVideoEnc, nullptr);
    ASSERT_TRUE(encoder);
    EXPECT_EQ(dvmedia::avitest::ReadFileBytes(DvRegistryPath()), registry);
}

TEST_F(ColourConverterGraph, ExplicitRegistrationEntersItToo) {
    ASSERT_SUCCEEDED(DvRegisterPlatformFilters());
    ASSERT_SUCCEEDED(DvRegisterPlatformFilters()) << "registering again replaces the entry";
    EXPECT_TRUE(Contains(FiltersFromRgb24ToRgb32(), CLSID_Colour));
}

// Checks the chain twice over: first the graph's classes and the type agreed on the encoder's
// input, then the pictures that come out of the finished file.
TEST_F(ColourConverterGraph, InsertedForAnRgb32OnlyEncoderAndTheExportStillMatchesItsSource) {
    // Set before Build, because the connections are made there and the converter is needed only
    // when the encoder refuses RGB24.
    ScopedEnv rgb32("DV_DVENC_INPUT", "rgb32");
    constexpr int kFrames = 6;
    MakeMedia(kFrames, 24, true);
    const std::string out = dir_.File("converted.avi");
    Build(out, 24, true, /*intelligent=*/true);
    ASSERT_TRUE(Contains(graph_->FilterClasses(), CLSID_Colour));
    CMediaType encoderInput;
    ASSERT_SUCCEEDED(PinOf(encoder_.Get(), PINDIR_INPUT)->ConnectionMediaType(&encoderInput));
    EXPECT_TRUE(encoderInput.subtype == MEDIASUBTYPE_RGB32);

    ASSERT_SUCCEEDED(graph_->Pause());
    ASSERT_SUCCEEDED(Push(kFrames));
    EndSourceStreams();
    ASSERT_SUCCEEDED(graph_->Stop());
    // The file is decoded after Stop, when the streams have ended and the graph writes no more to
    // it.
    const Bytes ours = DecodeVideoBgr24(out);
    const Bytes reference = FfmpegDvRoundTrip(pictures_, dir_.Path());
    ASSERT_EQ(ours.size(), PushedPictures(kFrames).size());
    // Our loss may exceed ffmpeg's by less than 1 dB: with ffmpeg at 30 dB, 29.1 passes and 29
    // does not.
    EXPECT_GT(Psnr(ours, PushedPictures(kFrames)), Psnr(reference, PushedPictures(kFrames)) - 1.0);
}

// The export's source accepts any RGB layout a peer proposes and fills it with RGB24 all the
// same; the encoder must not talk it into RGB32.
TEST_F(ColourConverterGraph, InsertedEvenWhenTheSourceWouldTakeAnyLayout) {
    ScopedEnv rgb32("DV_DVENC_INPUT", "rgb32");
    Build(dir_.File("lenient.avi"), 24, true, /*intelligent=*/true, /*sourceTakesAnyRgb=*/true);
    EXPECT_TRUE(Contains(graph_->FilterClasses(), CLSID_Colour));
    CMediaType sourceOutput;
    // The type is read on the source's own output, since RGB32 at the encoder would look the same
    // whether the converter or the source supplied it.
    ASSERT_SUCCEEDED(PinOf(sourceFilter_.Get(), PINDIR_OUTPUT, 0)->ConnectionMediaType(&sourceOutput));
    EXPECT_TRUE(sourceOutput.subtype == MEDIASUBTYPE_RGB24);
}

TEST_F(ColourConverterGraph, TheTeardownWalkFromTheSourceRemovesIt) {
    ScopedEnv rgb32("DV_DVENC_INPUT", "rgb32");
    Build(dir_.File("walk.avi"), 24, true, /*intelligent=*/true);
    ASSERT_TRUE(Contains(graph_->FilterClasses(), CLSID_Colour));
    // The walk starts at the source and goes downstream, so the source itself must survive it. The
    // count of one below also catches leftovers that the three class checks do not name.
    TearDownDownstream(graph_->graph(), sourceFilter_.Get());
    const std::vector<CLSID> left = graph_->FilterClasses();
    EXPECT_FALSE(Contains(left, CLSID_Colour));
    EXPECT_FALSE(Contains(left, CLSID_DVVideoEnc));
    EXPECT_FALSE(Contains(left, CLSID_AviDest));
    EXPECT_EQ(left.size(), 1u) << "only the source stays";
}

// The counterpart of the tests above: with DV_DVENC_INPUT not set here, the same intelligent Build
// must connect without the converter.
TEST_F(ColourConverterGraph, NotInsertedWhenTheEncoderTakesTheSourceAsItIs) {
    Build(dir_.File("direct.avi"), 24, true, /*intelligent=*/true);
    EXPECT_FALSE(Contains(graph_->FilterClasses(), CLSID_Colour));
}

}  // namespace
}  // namespace mediatest
