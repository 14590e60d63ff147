// What COM cannot reach on DvFeed's pins: the indexed GetMediaType and an allocator that
// grants less than the pin asked for. The filter's classes are compiled into this test.
#include "feed/audio_corse.h"
#include "feed/dvfeed_source.h"
#include "feed/video_corse.h"

#include <gtest/gtest.h>

namespace {

// An allocator that grants one byte less than asked.
class StingyAllocator : public IMemAllocator {
public:
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The object lives on the test's stack, so the counts are constants that never reach zero and
    // nothing tries to delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
        // The request is recorded before the grant is reduced, so tests can inspect what the pin
        // asked for. S_OK is returned all the same: the pin finds the shortage only by comparing
        // `actual` with its need, for example 1036799 against 1036800.
        asked = *request;
        *actual = *request;
        actual->cbBuffer = request->cbBuffer - 1;
        return S_OK;
    }
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit() override { return E_NOTIMPL; }
    STDMETHODIMP Decommit() override { return E_NOTIMPL; }
    STDMETHODIMP GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseBuffer(IMediaSample*) override { return E_NOTIMPL; }
    ALLOCATOR_PROPERTIES asked = {};
};

class FeedPins : public ::testing::Test {
protected:
    void SetUp() override {
        HRESULT hr = S_OK;
        filter = static_cast<CSource*>(CDvFeedSource::CreateInstance(nullptr, &hr));
        ASSERT_NE(filter, nullptr);
        ASSERT_EQ(hr, S_OK);
        // A new base-class object starts with a reference count of zero; this takes the one
        // reference that TearDown gives back.
        filter->NonDelegatingAddRef();
        // The pins are borrowed from the filter and not counted here. The casts are unchecked, so
        // they rely on video being pin 0 and audio pin 1.
        video = static_cast<CVideoCorse*>(filter->GetPin(0));
        audio = static_cast<CAudioCorse*>(filter->GetPin(1));
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, possibly before there was a filter.
        if (filter) filter->NonDelegatingRelease();
    }
    CSource* filter = nullptr;
    CVideoCorse* video = nullptr;
    CAudioCorse* audio = nullptr;
};

TEST_F(FeedPins, EachPinHasExactlyOneTypeAtPositionZero) {
    for (CBasePin* pin : {static_cast<CBasePin*>(video), static_cast<CBasePin*>(audio)}) {
        CMediaType type;
        EXPECT_EQ(pin->GetMediaType(-1, &type), E_INVALIDARG);
        // VFW_S_NO_MORE_ITEMS is a success code, so a caller testing with FAILED would miss the
        // end of the list.
        EXPECT_EQ(pin->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
        EXPECT_EQ(pin->GetMediaType(0, &type), S_OK);
        EXPECT_TRUE(type.IsValid());
    }
}

TEST_F(FeedPins, VideoRefusesAnAllocatorGrantingLessThanAFrame) {
    CMediaType type;
    ASSERT_EQ(video->GetMediaType(0, &type), S_OK);
    // The frame size comes from the pin's current type, so that has to be set first. The audio
    // test sets no type and still gets its 4272 bytes.
    ASSERT_EQ(video->SetMediaType(&type), S_OK);
    StingyAllocator allocator;
    ALLOCATOR_PROPERTIES request = {};
    request.cbAlign = 8;
    request.cbPrefix = 16;
    EXPECT_EQ(video->DecideBufferSize(&allocator, &request), E_FAIL);
    EXPECT_EQ(allocator.asked.cBuffers, 1);
    EXPECT_EQ(allocator.asked.cbBuffer, 1036800);
    EXPECT_EQ(allocator.asked.cbAlign, 8) << "left as the downstream pin asked";
    EXPECT_EQ(allocator.asked.cbPrefix, 16);
}

TEST_F(FeedPins, AudioRefusesAnAllocatorGrantingLessThanTheLongestBlock) {
    StingyAllocator allocator;
    ALLOCATOR_PROPERTIES request = {};
    request.cbPrefix = 16;
    EXPECT_EQ(audio->DecideBufferSize(&allocator, &request), E_FAIL);
    EXPECT_EQ(allocator.asked.cBuffers, 1);
    EXPECT_EQ(allocator.asked.cbBuffer, 4272);
    // The request left the alignment at 0 and the pin raised it to 4, one stereo 16-bit sample
    // frame.
    EXPECT_EQ(allocator.asked.cbAlign, 4);
    EXPECT_EQ(allocator.asked.cbPrefix, 16);
}

TEST_F(FeedPins, QualityMessagesAreAcceptedAndIgnored) {
    // The values report a starved renderer asking for 500 of 1000, half the rate.
    Quality quality = {Famine, 500, 1000, 0};
    EXPECT_EQ(video->Notify(nullptr, quality), S_OK);
    EXPECT_EQ(audio->Notify(nullptr, quality), S_OK);
}

}  // namespace
