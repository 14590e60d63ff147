// The media samples a memory allocator hands out: times, flags, lengths and media types.
#include "tests/dshow/com_test_environment.h"
#include "tests/dshow/test_media.h"

#include <cstring>

namespace dshowtest {
namespace {


class MediaSampleTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        allocator_ = CreateInstance<IMemAllocator>(CLSID_MemoryAllocator, IID_IMemAllocator);
        ALLOCATOR_PROPERTIES request = {1, 500, 1, 0}, actual;
        ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
        ASSERT_EQ(allocator_->Commit(), S_OK);
        sample_ = Fresh();
        ASSERT_TRUE(sample_);
    }
    void TearDown() override {
        sample_.Reset();
        allocator_.Reset();
        ComTest::TearDown();
    }
    ComPtr<IMediaSample> Fresh() {
        ComPtr<IMediaSample> sample;
        allocator_->GetBuffer(sample.Put(), nullptr, nullptr, 0);
        return sample;
    }

    ComPtr<IMemAllocator> allocator_;
    ComPtr<IMediaSample> sample_;
};

TEST_F(MediaSampleTest, TimesReportWhatWasSet) {
    REFERENCE_TIME start = -1, stop = -1;
    EXPECT_EQ(sample_->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);

    REFERENCE_TIME setStart = 330000, setStop = 660000;
    ASSERT_EQ(sample_->SetTime(&setStart, &setStop), S_OK);
    EXPECT_EQ(sample_->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 330000);
    EXPECT_EQ(stop, 660000);

    ASSERT_EQ(sample_->SetTime(&setStart, nullptr), S_OK);
    EXPECT_EQ(sample_->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(start, 330000);
    EXPECT_EQ(stop, 330001) << "documented: the stop reads as start + 1";

    ASSERT_EQ(sample_->SetTime(nullptr, nullptr), S_OK);
    EXPECT_EQ(sample_->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
}

TEST_F(MediaSampleTest, MediaTimesReportWhatWasSet) {
    LONGLONG start = 0, stop = 0;
    EXPECT_EQ(sample_->GetMediaTime(&start, &stop), VFW_E_MEDIA_TIME_NOT_SET);
    LONGLONG setStart = 7, setStop = 8;
    ASSERT_EQ(sample_->SetMediaTime(&setStart, &setStop), S_OK);
    EXPECT_EQ(sample_->GetMediaTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(stop, 8);
    ASSERT_EQ(sample_->SetMediaTime(nullptr, nullptr), S_OK);
    EXPECT_EQ(sample_->GetMediaTime(&start, &stop), VFW_E_MEDIA_TIME_NOT_SET);
}

struct FlagCase {
    const char* name;
    HRESULT (STDMETHODCALLTYPE IMediaSample::*set)(BOOL);
    HRESULT (STDMETHODCALLTYPE IMediaSample::*get)();
};

class MediaSampleFlags : public MediaSampleTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(MediaSampleFlags, SetAndClear) {
    const FlagCase c = GetParam();
    IMediaSample* sample = sample_.Get();
    EXPECT_EQ((sample->*c.get)(), S_FALSE) << c.name << " starts clear";
    ASSERT_EQ((sample->*c.set)(TRUE), S_OK);
    EXPECT_EQ((sample->*c.get)(), S_OK) << c.name;
    ASSERT_EQ((sample->*c.set)(FALSE), S_OK);
    EXPECT_EQ((sample->*c.get)(), S_FALSE) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MediaSampleFlags,
    ::testing::Values(FlagCase{"sync point", &IMediaSample::SetSyncPoint, &IMediaSample::IsSyncPoint},
                      FlagCase{"preroll", &IMediaSample::SetPreroll, &IMediaSample::IsPreroll},
                      FlagCase{"discontinuity", &IMediaSample::SetDiscontinuity,
                               &IMediaSample::IsDiscontinuity}));

TEST_F(MediaSampleTest, ActualLengthStaysWithinTheBuffer) {
    EXPECT_EQ(sample_->GetSize(), 500);
    EXPECT_EQ(sample_->GetActualDataLength(), 500) << "a fresh sample is full";
    EXPECT_EQ(sample_->SetActualDataLength(0), S_OK);
    EXPECT_EQ(sample_->SetActualDataLength(500), S_OK);
    EXPECT_EQ(sample_->SetActualDataLength(501), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample_->SetActualDataLength(-1), E_INVALIDARG);
    EXPECT_EQ(sample_->GetActualDataLength(), 500);
}

TEST_F(MediaSampleTest, MediaTypeIsReportedOnlyWhenSet) {
    AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_EQ(sample_->GetMediaType(&type), S_FALSE);
    EXPECT_EQ(type, nullptr);

    AM_MEDIA_TYPE changed = VideoType(MEDIASUBTYPE_RGB32);
    BYTE format[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    changed.formattype = FORMAT_VideoInfo;
    changed.cbFormat = sizeof(format);
    changed.pbFormat = format;
    ASSERT_EQ(sample_->SetMediaType(&changed), S_OK);
    ASSERT_EQ(sample_->GetMediaType(&type), S_OK);
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(SameTypeGuids(*type, changed));
    ASSERT_EQ(type->cbFormat, sizeof(format));
    EXPECT_NE(type->pbFormat, format) << "a copy of its own";
    EXPECT_EQ(std::memcmp(type->pbFormat, format, sizeof(format)), 0);
    CoTaskMemFree(type->pbFormat);
    CoTaskMemFree(type);

    ASSERT_EQ(sample_->SetMediaType(nullptr), S_OK);
    EXPECT_EQ(sample_->GetMediaType(&type), S_FALSE);
}

TEST_F(MediaSampleTest, ASampleComesBackFromThePoolWithFreshProperties) {
    REFERENCE_TIME start = 1, stop = 2;
    sample_->SetTime(&start, &stop);
    sample_->SetSyncPoint(TRUE);
    sample_->SetDiscontinuity(TRUE);
    sample_->SetActualDataLength(3);
    AM_MEDIA_TYPE changed = VideoType(MEDIASUBTYPE_RGB24);
    sample_->SetMediaType(&changed);
    sample_.Reset();

    ComPtr<IMediaSample> again = Fresh();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(again->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(again->IsDiscontinuity(), S_FALSE);
    EXPECT_EQ(again->GetActualDataLength(), 500);
    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_EQ(again->GetMediaType(&type), S_FALSE);
}

TEST_F(MediaSampleTest, AnswersOnlyItsOwnInterfaces) {
    ComPtr<IMediaSample> same;
    EXPECT_EQ(sample_->QueryInterface(IID_IMediaSample, same.PutVoid()), S_OK);
    EXPECT_EQ(same.Get(), sample_.Get());
    ComPtr<IUnknown> other;
    EXPECT_EQ(sample_->QueryInterface(IID_IMemAllocator, other.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(other);
}

TEST_F(MediaSampleTest, RefusesNullOutputs) {
    EXPECT_EQ(sample_->GetPointer(nullptr), E_POINTER);
    REFERENCE_TIME time;
    EXPECT_EQ(sample_->GetTime(&time, nullptr), E_POINTER);
    EXPECT_EQ(sample_->GetMediaType(nullptr), E_POINTER);
}

}  // namespace
}  // namespace dshowtest
