// CMediaType and the AM_MEDIA_TYPE functions: who owns the format block and the pUnk
// reference, copies, comparison and partial matching.
#include <streams.h>

#include <gtest/gtest.h>

#include <string.h>

namespace {

// Counts references, to see which copies hold one.
class CountedUnknown : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    LONG refs = 1;
};

AM_MEDIA_TYPE PlainType(BYTE* format, ULONG length, IUnknown* unk = nullptr) {
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.formattype = FORMAT_WaveFormatEx;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = 4;
    type.pbFormat = format;
    type.cbFormat = length;
    type.pUnk = unk;
    return type;
}

TEST(MediaType, CopyDuplicatesTheFormatAndAddsAReference) {
    BYTE format[6] = {1, 2, 3, 4, 5, 6};
    CountedUnknown unk;
    AM_MEDIA_TYPE source = PlainType(format, sizeof(format), &unk);
    AM_MEDIA_TYPE copy;
    ASSERT_EQ(CopyMediaType(&copy, &source), S_OK);
    EXPECT_NE(copy.pbFormat, source.pbFormat);
    EXPECT_EQ(memcmp(copy.pbFormat, format, sizeof(format)), 0);
    EXPECT_EQ(copy.cbFormat, 6u);
    EXPECT_EQ(copy.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(unk.refs, 2);
    FreeMediaType(copy);
    EXPECT_EQ(copy.pbFormat, nullptr);
    EXPECT_EQ(copy.cbFormat, 0u);
    EXPECT_EQ(copy.pUnk, nullptr);
    EXPECT_EQ(unk.refs, 1);
}

TEST(MediaType, CreateAndDeleteOwnTheirRecord) {
    BYTE format[3] = {9, 8, 7};
    CountedUnknown unk;
    AM_MEDIA_TYPE source = PlainType(format, sizeof(format), &unk);
    AM_MEDIA_TYPE* made = CreateMediaType(&source);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->pbFormat[2], 7);
    EXPECT_EQ(unk.refs, 2);
    DeleteMediaType(made);
    EXPECT_EQ(unk.refs, 1);
    DeleteMediaType(nullptr);
}

TEST(MediaType, AnEmptyTypeIsInvalidFixedSizeOfOneByte) {
    CMediaType type;
    EXPECT_FALSE(type.IsValid());
    EXPECT_TRUE(type.IsFixedSize());
    EXPECT_EQ(type.GetSampleSize(), 1u);
    EXPECT_EQ(type.Format(), nullptr);
    type.SetSampleSize(0);
    EXPECT_FALSE(type.IsFixedSize());
    EXPECT_EQ(type.GetSampleSize(), 0u);
}

TEST(MediaType, CopiesAreIndependent) {
    BYTE format[4] = {1, 2, 3, 4};
    CMediaType original(PlainType(format, sizeof(format)));
    CMediaType copy(original);
    copy.Format()[0] = 99;
    EXPECT_EQ(original.Format()[0], 1);
    EXPECT_NE(copy, original);
    copy = original;
    EXPECT_EQ(copy, original);
    copy = copy;
    EXPECT_EQ(copy.FormatLength(), 4u);
    EXPECT_EQ(copy.Format()[3], 4);
}

TEST(MediaType, EqualityComparesTypesAndFormatBytes) {
    BYTE a[2] = {1, 2}, b[2] = {1, 3};
    CMediaType first(PlainType(a, 2)), same(PlainType(a, 2)), otherFormat(PlainType(b, 2));
    CMediaType otherSubtype(PlainType(a, 2));
    otherSubtype.SetSubtype(&MEDIASUBTYPE_RGB24);
    EXPECT_EQ(first, same);
    EXPECT_NE(first, otherFormat);
    EXPECT_NE(first, otherSubtype);
}

TEST(MediaType, ReallocKeepsTheLeadingBytes) {
    BYTE format[4] = {1, 2, 3, 4};
    CMediaType type(PlainType(format, sizeof(format)));
    BYTE* grown = type.ReallocFormatBuffer(8);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(type.FormatLength(), 8u);
    EXPECT_EQ(memcmp(grown, format, 4), 0);
    BYTE* shrunk = type.ReallocFormatBuffer(2);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(shrunk[1], 2);
    type.ResetFormatBuffer();
    EXPECT_EQ(type.FormatLength(), 0u);
}

TEST(MediaType, PartialTypesMatchOnWhatTheySpecify) {
    BYTE format[2] = {5, 6}, otherFormat[2] = {5, 7};
    CMediaType full(PlainType(format, 2));
    struct Case {
        const char* what;
        GUID major, sub, formattype;
        BYTE* format;
        BOOL matches;
    };
    const Case cases[] = {
        {"nothing specified", GUID_NULL, GUID_NULL, GUID_NULL, nullptr, TRUE},
        {"the major type", MEDIATYPE_Audio, GUID_NULL, GUID_NULL, nullptr, TRUE},
        {"another major type", MEDIATYPE_Video, GUID_NULL, GUID_NULL, nullptr, FALSE},
        {"the subtype", GUID_NULL, MEDIASUBTYPE_PCM, GUID_NULL, nullptr, TRUE},
        {"another subtype", MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, GUID_NULL, nullptr, FALSE},
        {"the format type without a block", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, nullptr, TRUE},
        {"another format type", GUID_NULL, GUID_NULL, FORMAT_VideoInfo, nullptr, FALSE},
        {"the same block", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, format, TRUE},
        {"another block", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, otherFormat, FALSE},
    };
    for (const Case& c : cases) {
        CMediaType partial;
        partial.SetType(&c.major);
        partial.SetSubtype(&c.sub);
        partial.SetFormatType(&c.formattype);
        if (c.format) partial.SetFormat(c.format, 2);
        EXPECT_EQ(full.MatchesPartial(&partial), c.matches) << c.what;
    }
    CMediaType noFormatType(PlainType(format, 2));
    noFormatType.SetFormatType(&GUID_NULL);
    EXPECT_TRUE(noFormatType.IsPartiallySpecified());
    EXPECT_FALSE(full.IsPartiallySpecified());
}

}  // namespace
