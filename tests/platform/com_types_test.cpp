// GUID text, the identifiers' values, BSTR, VARIANT, SAFEARRAY and the task allocator.
#include "tests/platform/platform_test_support.h"
#include "tests/support/ascii_text.h"

#include <dshow.h>

#include <cstring>
#include <set>

namespace {

using dvtest::AsciiOf;

std::string RegistryForm(REFGUID guid) {
    OLECHAR text[39];
    EXPECT_EQ(StringFromGUID2(guid, text, 39), 39);
    return AsciiOf(text);
}

TEST(GuidTextTest, StringFromGuid2WritesTheUpperCaseRegistryForm) {
    EXPECT_EQ(RegistryForm(CLSID_FilterGraph), "{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
    OLECHAR shortBuffer[38];
    EXPECT_EQ(StringFromGUID2(CLSID_FilterGraph, shortBuffer, 38), 0);
}

TEST(GuidTextTest, ClsidFromStringAcceptsEitherCase) {
    CLSID parsed;
    ASSERT_EQ(CLSIDFromString(u"{e436ebb3-524f-11ce-9f53-0020af0ba770}", &parsed), S_OK);
    EXPECT_EQ(parsed, CLSID_FilterGraph);
    ASSERT_EQ(CLSIDFromString(u"{E436EBB3-524F-11CE-9F53-0020AF0BA770}", &parsed), S_OK);
    EXPECT_EQ(parsed, CLSID_FilterGraph);
}

TEST(GuidTextTest, MalformedStringsAreClassStringErrorsAndLeaveTheClsid) {
    const char16_t* bad[] = {
        u"",
        u"{E436EBB3-524F-11CE-9F53-0020AF0BA77}",    // one digit short
        u"{E436EBB3-524F-11CE-9F53-0020AF0BA7700}",  // one too many
        u"{E436EBB3-524F-11CE-9F53-0020AF0BA77G}",   // not hex
        u"{E436EBB3+524F-11CE-9F53-0020AF0BA770}",   // wrong separator
        u"E436EBB3-524F-11CE-9F53-0020AF0BA770",     // no braces: a ProgID nobody registered
        u"{E436EBB3-524F-11CE-9F53-0020AF0BA770",
    };
    for (const char16_t* text : bad) {
        CLSID parsed = IID_IUnknown;
        EXPECT_EQ(CLSIDFromString(text, &parsed), CO_E_CLASSSTRING) << AsciiOf(text);
        EXPECT_EQ(parsed, IID_IUnknown) << AsciiOf(text);
    }
    EXPECT_EQ(CO_E_CLASSSTRING, static_cast<HRESULT>(0x800401F3));
}

class ProgIdTest : public dvtest::IsolatedRegistryTest {};

TEST_F(ProgIdTest, AProgIdIsResolvedThroughTheRegistry) {
    SetDefaultString("DvSuite.Feed\\CLSID", "{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
    CLSID parsed;
    ASSERT_EQ(CLSIDFromString(u"DvSuite.Feed", &parsed), S_OK);
    EXPECT_EQ(parsed, CLSID_FilterGraph);
}

TEST(GuidTextTest, CoCreateGuidMakesDistinctVersion4Guids) {
    std::set<std::string> seen;
    for (int i = 0; i < 32; ++i) {
        GUID guid;
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        seen.insert(RegistryForm(guid));
    }
    EXPECT_EQ(seen.size(), 32u);
}

// One identifier of each family the definitions are built from, against its documented value.
TEST(GuidValueTest, EachFamilyMatchesTheDocumentedValues) {
    struct Case {
        const GUID* guid;
        const char* documented;
    } cases[] = {
        {&GUID_NULL, "{00000000-0000-0000-0000-000000000000}"},
        {&IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
        {&IID_IClassFactory, "{00000001-0000-0000-C000-000000000046}"},
        {&IID_IPersistStream, "{00000109-0000-0000-C000-000000000046}"},
        {&IID_IBaseFilter, "{56A86895-0AD4-11CE-B03A-0020AF0BA770}"},
        {&IID_IMediaSeeking, "{36B73880-C2C8-11CF-8B46-00805F6CEF60}"},
        {&IID_IPropertyBag, "{55272A00-42CB-11CE-8135-00AA004BB851}"},
        {&CLSID_SystemDeviceEnum, "{62BE5D10-60EB-11D0-BD3B-00A0C911CE86}"},
        {&CLSID_VideoInputDeviceCategory, "{860BB310-5D01-11D0-BD3B-00A0C911CE86}"},
        {&CLSID_DVVideoEnc, "{13AA3650-BB6F-11D0-AFB9-00AA00B67A42}"},
        {&MEDIATYPE_Video, "{73646976-0000-0010-8000-00AA00389B71}"},
        {&MEDIASUBTYPE_dvsd, "{64737664-0000-0010-8000-00AA00389B71}"},
        {&MEDIASUBTYPE_RGB24, "{E436EB7D-524F-11CE-9F53-0020AF0BA770}"},
        {&FORMAT_VideoInfo, "{05589F80-C356-11CE-BF01-00AA0055595A}"},
        {&FORMAT_DvInfo, "{05589F84-C356-11CE-BF01-00AA0055595A}"},
        {&TIME_FORMAT_MEDIA_TIME, "{7B785574-8C82-11CF-BC0C-00AA00AC74F6}"},
    };
    for (const Case& c : cases) EXPECT_EQ(RegistryForm(*c.guid), c.documented);
}

TEST(BstrTest, CarriesItsByteLengthBeforeTheText) {
    BSTR text = SysAllocString(u"clip");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 4u);
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, 4);
    EXPECT_EQ(prefix, 8u);
    EXPECT_EQ(text[4], 0);
    SysFreeString(text);
}

TEST(BstrTest, LengthCountsEmbeddedNulsAndNullIsEmpty) {
    const OLECHAR withNul[] = {u'a', 0, u'b'};
    BSTR text = SysAllocStringLen(withNul, 3);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(text[2], u'b');
    EXPECT_EQ(text[3], 0);
    SysFreeString(text);
    BSTR zeros = SysAllocStringLen(nullptr, 5);
    ASSERT_NE(zeros, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(zeros[i], 0);
    SysFreeString(zeros);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFF0u), nullptr);
}

class CountedUnknown final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(VariantTest, ClearReleasesWhatTheVariantOwns) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);

    CountedUnknown object;
    object.AddRef();
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"Microsoft DV Camera and VCR");
    EXPECT_EQ(VariantClear(&v), S_OK);  // the sanitizer build checks the string was freed
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = VT_I4;
    v.lVal = 5;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(VariantTest, ByReferenceVariantsOwnNothingAndJunkTypesAreRefused) {
    CountedUnknown object;
    IUnknown* pointer = &object;
    VARIANT v;
    v.vt = VT_UNKNOWN | VT_BYREF;
    v.punkVal = reinterpret_cast<IUnknown*>(&pointer);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.refs, 1u);
    v.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, 0x0FFF);
}

TEST(SafeArrayTest, ByteArrayIsWrittenThroughAccessData) {
    SAFEARRAYBOUND bound = {5, 0};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->cDims, 1);
    EXPECT_EQ(array->cbElements, 1u);
    EXPECT_EQ(array->rgsabound[0].cElements, 5u);
    BYTE* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)), S_OK);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(data[i], 0);
    std::memcpy(data, "abcde", 5);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);

    VARIANT v;
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = array;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(SafeArrayTest, RefusesWhatItCannotHold) {
    SAFEARRAYBOUND bound = {4, 0};
    EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, nullptr), nullptr);
    SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, huge), nullptr);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayAccessData(nullptr, nullptr), E_INVALIDARG);
}

TEST(TaskMemoryTest, AllocReallocFree) {
    auto* block = static_cast<char*>(CoTaskMemAlloc(8));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "1234567", 8);
    block = static_cast<char*>(CoTaskMemRealloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "1234567");
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
}

}  // namespace
