// The filter mapper: registration in the registry, matching by merit and media type, monikers.
#include "tests/dshow/com_test_environment.h"
#include "tests/dshow/test_classes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dshowtest {
namespace {


// Key of the legacy filter category, below HKEY_CLASSES_ROOT. Filters registered there get a
// subkey named by their class id, which lets the tests check the mapper's work without going
// through the mapper.
const char kLegacyInstances[] = "CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance";

// The text form of a GUID has 38 characters including its braces, so with the terminator it fits
// the 40 of the buffer. The characters are plain ASCII, so narrowing them one by one loses
// nothing.
std::string RegistryForm(REFGUID guid) {
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return std::string(text, text + 38);
}

// A missing category key gives an empty list, just as a key without subkeys does. Tests that
// expect no entries therefore hold whether or not the mapper has created the key.
std::vector<std::string> LegacyInstanceKeys() {
    std::vector<std::string> names;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kLegacyInstances, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // The length goes in as the buffer size and comes back as the name length without
        // terminator. It has to be set again on each pass, or a short name would shrink the room
        // for the next one.
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

// A missing key, a missing value, a type other than REG_SZ and a value above 512 bytes all give an
// empty string. Comparing with a non-empty text thus fails for each of them.
std::string ReadStringValue(const std::string& path, const char* name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    char data[512] = {};
    DWORD size = sizeof(data), type = 0;
    const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(data) : "";
}

struct MatchedFilter {
    std::u16string name;
    CLSID clsid;
};

class FilterMapperTest : public ComTest {
protected:
    // The base class must go first: it opens COM and the test's own registry, which creating the
    // mapper depends on.
    void SetUp() override {
        ComTest::SetUp();
        mapper_ = CreateInstance<IFilterMapper2>(CLSID_FilterMapper2, IID_IFilterMapper2);
        ASSERT_TRUE(mapper_);
    }
    // The mapper is released before the base class drops the COM registry object, because an
    // interface pointer must not be used after its apartment has closed.
    void TearDown() override {
        mapper_.Reset();
        ComTest::TearDown();
    }

    // Input-type search as intelligent connection asks it: one (major, sub) pair.
    std::vector<MatchedFilter> Match(DWORD merit, const GUID& inputSubtype, BOOL exact = FALSE,
                                     BOOL render = FALSE, BOOL outputNeeded = FALSE) {
        const GUID types[2] = {MEDIATYPE_Video, inputSubtype};
        ComPtr<IEnumMoniker> e;
        // The search takes its types as pairs, so the count is 1 although the array holds two
        // GUIDs. TRUE asks for an input pin; the zero count and null pointers after outputNeeded
        // leave the output type open.
        EXPECT_EQ(mapper_->EnumMatchingFilters(e.Put(), 0, exact, merit, TRUE, 1, types, nullptr,
                                               nullptr, render, outputNeeded, 0, nullptr, nullptr,
                                               nullptr),
                  S_OK);
        return Collect(e.Get());
    }

    static std::vector<MatchedFilter> Collect(IEnumMoniker* e) {
        std::vector<MatchedFilter> found;
        // With no enumerator the list is empty, so a failed search shows up as a wrong result in
        // the caller and the test program keeps running.
        if (!e) return found;
        IMoniker* moniker = nullptr;
        ULONG fetched = 0;
        while (e->Next(1, &moniker, &fetched) == S_OK) {
            // Next hands over a reference that the caller owns. The holder takes it over and gives
            // it up at the end of each pass.
            ComPtr<IMoniker> held = ComPtr<IMoniker>::Adopt(moniker);
            found.push_back({ReadBagString(held.Get(), u"FriendlyName"), ReadBagClsid(held.Get())});
        }
        return found;
    }

    // Storage that can't be opened, a missing property and a value that is not a string all give
    // empty text.
    static std::u16string ReadBagString(IMoniker* moniker, LPCOLESTR name) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())))
            return u"";
        VARIANT value;
        VariantInit(&value);
        if (FAILED(bag->Read(name, &value, nullptr)) || value.vt != VT_BSTR) return u"";
        // The text is copied before VariantClear frees the string. The length comes from the
        // string itself, so the copy would not stop at an embedded null.
        std::u16string text(value.bstrVal, SysStringLen(value.bstrVal));
        VariantClear(&value);
        return text;
    }

    static CLSID ReadBagClsid(IMoniker* moniker) {
        CLSID clsid = GUID_NULL;
        CLSIDFromString(ReadBagString(moniker, u"CLSID").c_str(), &clsid);
        return clsid;
    }

    // Keeps the order of the enumeration, so comparing with a list of names checks the ranking as
    // well as the selection.
    static std::vector<std::u16string> Names(const std::vector<MatchedFilter>& filters) {
        std::vector<std::u16string> names;
        for (const MatchedFilter& filter : filters) names.push_back(filter.name);
        return names;
    }

    ComPtr<IFilterMapper2> mapper_;
};

// ---- Registration in the registry --------------------------------------------------------------

TEST_F(FilterMapperTest, KeepsARegistrationUnderTheLegacyCategoryInstanceKey) {
    ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kConverter24To32, u"Converter", MERIT_NORMAL,
                                  MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32),
              S_OK);
    const std::string instance = std::string(kLegacyInstances) + "\\" + RegistryForm(kConverter24To32);
    EXPECT_EQ(ReadStringValue(instance, "FriendlyName"), "Converter");
    EXPECT_EQ(ReadStringValue(instance, "CLSID"), RegistryForm(kConverter24To32));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, instance.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // Without a data buffer the query returns just the type and size. The test asks for a
    // non-empty binary record and leaves its layout open.
    EXPECT_EQ(RegQueryValueExA(key, "FilterData", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_GT(size, 0u);
    RegCloseKey(key);
}

TEST_F(FilterMapperTest, RegisteringAgainReplacesTheEntry) {
    ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kConverter24To32, u"First", MERIT_NORMAL,
                                  MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32),
              S_OK);
    // Name, merit and input subtype all differ from the first registration, so a leftover of any
    // of them could be noticed. A merged entry would still answer the RGB24 search below.
    ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kConverter24To32, u"Second", MERIT_UNLIKELY,
                                  MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB32),
              S_OK);
    // The key is named by the class id, so the second registration lands in the same key.
    EXPECT_EQ(LegacyInstanceKeys().size(), 1u);
    EXPECT_TRUE(Match(0, MEDIASUBTYPE_RGB24).empty()) << "the first registration's pins are gone";
    EXPECT_EQ(Names(Match(0, MEDIASUBTYPE_RGB555)), std::vector<std::u16string>{u"Second"});
}

TEST_F(FilterMapperTest, UnregisteringAnUnknownFilterAnswersFileNotFound) {
    // 0x80070002 is the HRESULT form of Win32 error 2, file not found: 0x8007 marks a Win32
    // failure and the low word holds the code. A null category and the legacy category named
    // outright must answer alike.
    EXPECT_EQ(mapper_->UnregisterFilter(nullptr, nullptr, kUnregisteredClass), HRESULT(0x80070002));
    EXPECT_EQ(mapper_->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, kUnregisteredClass),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilterMapperTest, UnregisteringRemovesTheEntry) {
    ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kConverter24To32, u"Converter", MERIT_NORMAL,
                                  MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32),
              S_OK);
    EXPECT_EQ(mapper_->UnregisterFilter(nullptr, nullptr, kConverter24To32), S_OK);
    EXPECT_TRUE(LegacyInstanceKeys().empty());
    // Merit 0 with GUID_NULL as subtype is the widest video search Match can make, so an empty
    // answer means that no video input pin is left.
    EXPECT_TRUE(Match(0, GUID_NULL).empty());
    EXPECT_EQ(mapper_->UnregisterFilter(nullptr, nullptr, kConverter24To32), HRESULT(0x80070002));
}

TEST_F(FilterMapperTest, AcceptsSetupDataInTheFirstPinFormat) {
    // The shape a filter module's setup data has: named pins (REGFILTERPINS), here two outputs.
    const REGPINTYPES video = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
    const REGPINTYPES audio = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
    REGFILTERPINS pins[2] = {
        {const_cast<LPWSTR>(u"Video Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &video},
        {const_cast<LPWSTR>(u"Audio Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &audio},
    };
    REGFILTER2 filter = {};
    // Version 1 selects the cPins and rgPins members of the union. Version 2 would read the same
    // storage as an array of REGFILTERPINS2, which has another layout.
    filter.dwVersion = 1;
    filter.dwMerit = MERIT_DO_NOT_USE;
    filter.cPins = 2;
    filter.rgPins = pins;
    ASSERT_EQ(mapper_->RegisterFilter(kUnregisteredClass, u"Source", nullptr,
                                      &CLSID_LegacyAmFilterCategory, nullptr, &filter),
              S_OK);
    const GUID audioOut[2] = {MEDIATYPE_Audio, GUID_NULL};
    ComPtr<IEnumMoniker> e;
    // Asks for no input but for one output type. The merit floor of 0 is needed because the filter
    // is registered as MERIT_DO_NOT_USE, and the GUID_NULL subtype lets any audio subtype match.
    ASSERT_EQ(mapper_->EnumMatchingFilters(e.Put(), 0, FALSE, 0, FALSE, 0, nullptr, nullptr,
                                           nullptr, FALSE, TRUE, 1, audioOut, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(Names(Collect(e.Get())), std::vector<std::u16string>{u"Source"});
    EXPECT_TRUE(Match(0, GUID_NULL).empty()) << "it has no input pin";
}

TEST_F(FilterMapperTest, RefusesMalformedRegistrations) {
    REGFILTER2 filter = {};
    // Versions 1 and 2 are the known layouts. With any other number the mapper can't tell how to
    // read the pins, so it must refuse the record.
    filter.dwVersion = 3;
    EXPECT_EQ(mapper_->RegisterFilter(kConverter24To32, u"Bad", nullptr, nullptr, nullptr, &filter),
              E_INVALIDARG);
    filter.dwVersion = 2;
    // One pin is announced but no array is given; the mapper must notice this before it reads the
    // first pin.
    filter.cPins2 = 1;
    filter.rgPins2 = nullptr;
    EXPECT_EQ(mapper_->RegisterFilter(kConverter24To32, u"Bad", nullptr, nullptr, nullptr, &filter),
              E_POINTER);
    EXPECT_EQ(mapper_->RegisterFilter(kConverter24To32, nullptr, nullptr, nullptr, nullptr, &filter),
              E_POINTER);
    // A refused registration must leave no key behind, not even a partly written one.
    EXPECT_TRUE(LegacyInstanceKeys().empty());
}

TEST_F(FilterMapperTest, SkipsAnEntryWhosePinDataIsDamaged) {
    ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kConverter24To32, u"Good", MERIT_NORMAL,
                                  MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32),
              S_OK);
    // Same types and merit as the good entry, so the damaged data is the sole reason for the
    // search to leave this one out.
    ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kOtherConverter24To32, u"Damaged", MERIT_NORMAL,
                                  MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32),
              S_OK);
    const std::string damaged =
        std::string(kLegacyInstances) + "\\" + RegistryForm(kOtherConverter24To32);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, damaged.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The size goes in as the buffer's capacity and comes back as the record's length. A record
    // above 4096 bytes would fail the query and end the test here.
    std::vector<BYTE> data(4096);
    DWORD size = DWORD(data.size()), type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "FilterData", nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    // Cut the record inside its first pin.
    ASSERT_EQ(RegSetValueExA(key, "FilterData", 0, REG_BINARY, data.data(), 40), ERROR_SUCCESS);
    RegCloseKey(key);
    // The damaged entry is passed over, and the search still succeeds and delivers the other
    // filter. One bad registration must not hide the rest.
    EXPECT_EQ(Names(Match(0, MEDIASUBTYPE_RGB24)), std::vector<std::u16string>{u"Good"});
}

// ---- Matching ----------------------------------------------------------------------------------

class FilterMatchingTest : public FilterMapperTest {
protected:
    // Registers five filters in an order that is neither rising nor falling merit, so a ranked
    // result can't come from the order of registration. From best to worst they are Renderer,
    // AnySubtype, Normal, Unlikely and DoNotUse.
    void SetUp() override {
        FilterMapperTest::SetUp();
        ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kOtherConverter24To32, u"Unlikely", MERIT_UNLIKELY,
                                      MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32), S_OK);
        ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kConverter24To32, u"Normal", MERIT_NORMAL,
                                      MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32), S_OK);
        ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kDoNotUseConverter24To32, u"DoNotUse",
                                      MERIT_DO_NOT_USE, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32), S_OK);
        // GUID_NULL as input subtype makes this the wildcard entry: it answers a request for RGB24
        // as well as one for RGB32, unless an exact match is asked for.
        ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kConverter555To32, u"AnySubtype", MERIT_PREFERRED,
                                      GUID_NULL, MEDIASUBTYPE_RGB32), S_OK);
        // One step above MERIT_PREFERRED gives Renderer a fixed place before AnySubtype and lets a
        // floor of MERIT_PREFERRED + 1 single it out. It has no output type, so a search that
        // needs an output must drop it.
        ASSERT_EQ(RegisterVideoFilter(mapper_.Get(), kRecordingRendererClass, u"Renderer",
                                      MERIT_PREFERRED + 1, MEDIASUBTYPE_RGB32, GUID_NULL), S_OK);
    }
};

// One search and the names it must return, in order. The merit is an inclusive floor, and what is
// printed when the case fails.
struct MatchCase {
    const char* what;
    DWORD merit;
    GUID inputSubtype;
    BOOL exact;
    BOOL outputNeeded;
    std::vector<std::u16string> expected;
};

class FilterMatchingTable : public FilterMatchingTest, public ::testing::WithParamInterface<MatchCase> {};

// For example, RGB24 with a floor of MERIT_NORMAL gives AnySubtype, then Normal. Unlikely and
// DoNotUse lie below the floor, and Renderer takes RGB32 alone.
TEST_P(FilterMatchingTable, FindsFiltersBestMeritFirst) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(Names(Match(c.merit, c.inputSubtype, c.exact, FALSE, c.outputNeeded)), c.expected) << c.what;
}

// The floor is inclusive: MERIT_NORMAL keeps Normal, while MERIT_DO_NOT_USE + 1 is the lowest
// value that shuts out DoNotUse. Wildcards work from both sides, since AnySubtype matches a
// request for RGB32 and a request for GUID_NULL matches Renderer's RGB32 pin. The exact cases
// switch this off for the registered side, which is why RGB8 finds nothing, not even AnySubtype.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterMatchingTable,
    ::testing::Values(
        MatchCase{"every merit, RGB24 input", 0, MEDIASUBTYPE_RGB24, FALSE, FALSE,
                  {u"AnySubtype", u"Normal", u"Unlikely", u"DoNotUse"}},
        MatchCase{"above do-not-use", MERIT_DO_NOT_USE + 1, MEDIASUBTYPE_RGB24, FALSE, FALSE,
                  {u"AnySubtype", u"Normal", u"Unlikely"}},
        MatchCase{"normal or better", MERIT_NORMAL, MEDIASUBTYPE_RGB24, FALSE, FALSE,
                  {u"AnySubtype", u"Normal"}},
        MatchCase{"exact match drops the wildcard registration", 0, MEDIASUBTYPE_RGB24, TRUE, FALSE,
                  {u"Normal", u"Unlikely", u"DoNotUse"}},
        MatchCase{"RGB32 input", MERIT_DO_NOT_USE + 1, MEDIASUBTYPE_RGB32, FALSE, FALSE,
                  {u"Renderer", u"AnySubtype"}},
        MatchCase{"RGB32 input with an output", MERIT_DO_NOT_USE + 1, MEDIASUBTYPE_RGB32, FALSE, TRUE,
                  {u"AnySubtype"}},
        MatchCase{"any input subtype", MERIT_PREFERRED, GUID_NULL, FALSE, FALSE,
                  {u"Renderer", u"AnySubtype"}},
        MatchCase{"nothing takes RGB8 exactly", 0, MEDIASUBTYPE_RGB8, TRUE, FALSE, {}}));

TEST_F(FilterMatchingTest, RenderRequestsOnlyRenderedInputs) {
    // None of the fixture's five filters counts as rendering, not even the one named Renderer: the
    // search goes by the pin's flag, not by its name or lack of an output.
    EXPECT_TRUE(Match(0, MEDIASUBTYPE_RGB32, FALSE, TRUE).empty());
    const REGPINTYPES type = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32};
    REGFILTERPINS2 pin = {};
    // This flag is what a render request looks for. The output flag stays clear, so the pin is an
    // input.
    pin.dwFlags = REG_PINFLAG_B_RENDERER;
    pin.nMediaTypes = 1;
    pin.lpMediaType = &type;
    REGFILTER2 filter = {};
    filter.dwVersion = 2;
    filter.dwMerit = MERIT_NORMAL;
    filter.cPins2 = 1;
    filter.rgPins2 = &pin;
    ASSERT_EQ(mapper_->RegisterFilter(kUnregisteredClass, u"Rendering", nullptr, nullptr, nullptr, &filter),
              S_OK);
    EXPECT_EQ(Names(Match(0, MEDIASUBTYPE_RGB32, FALSE, TRUE)), std::vector<std::u16string>{u"Rendering"});
}

TEST_F(FilterMatchingTest, APinWithoutTypesNeverMatchesATypeRequest) {
    REGFILTERPINS2 pin = {};  // an input with no media types
    REGFILTER2 filter = {};
    filter.dwVersion = 2;
    // The highest merit of all the entries, so Typeless would come first wherever it matched. With
    // a floor of MERIT_PREFERRED + 1, it and Renderer are the two candidates.
    filter.dwMerit = MERIT_PREFERRED + 2;
    filter.cPins2 = 1;
    filter.rgPins2 = &pin;
    ASSERT_EQ(mapper_->RegisterFilter(kUnregisteredClass, u"Typeless", nullptr, nullptr, nullptr, &filter),
              S_OK);
    // GUID_NULL leaves the subtype open, but the request still names the video major type, and a
    // pin without types has nothing to compare with it.
    EXPECT_EQ(Names(Match(MERIT_PREFERRED + 1, GUID_NULL)), std::vector<std::u16string>{u"Renderer"});
    ComPtr<IEnumMoniker> e;
    // Here the type count is 0, so an input pin is enough and its types are not looked at.
    ASSERT_EQ(mapper_->EnumMatchingFilters(e.Put(), 0, FALSE, MERIT_PREFERRED + 1, TRUE, 0, nullptr,
                                           nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(Names(Collect(e.Get())), (std::vector<std::u16string>{u"Typeless", u"Renderer"}))
        << "without a type request any input pin will do";
}

TEST_F(FilterMapperTest, ACategoryOfDoNotUseMeritHidesItsFilters) {
    const CLSID category = {0x6D1E0001, 0x7A11, 0x4C3B, {0x9D, 0x3A, 0, 0, 0, 0, 0, 0x01}};
    // The category carries a merit of its own, apart from the merits of the filters registered in
    // it.
    ASSERT_EQ(mapper_->CreateCategory(category, MERIT_DO_NOT_USE, u"Hidden category"), S_OK);
    const REGPINTYPES type = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB8};
    REGFILTERPINS2 pin = {};
    pin.nMediaTypes = 1;
    pin.lpMediaType = &type;
    REGFILTER2 filter = {};
    filter.dwVersion = 2;
    filter.dwMerit = MERIT_PREFERRED;
    filter.cPins2 = 1;
    filter.rgPins2 = &pin;
    ASSERT_EQ(mapper_->RegisterFilter(kUnregisteredClass, u"Hidden", nullptr, &category, nullptr, &filter),
              S_OK);
    // The filter itself is MERIT_PREFERRED and far above the floor, so it is the category's merit
    // that keeps it out. With a floor of 0 the category passes and the filter is found.
    EXPECT_TRUE(Match(MERIT_DO_NOT_USE + 1, MEDIASUBTYPE_RGB8).empty());
    EXPECT_EQ(Names(Match(0, MEDIASUBTYPE_RGB8)), std::vector<std::u16string>{u"Hidden"});
    // The category has to be named here, because a null category stands for the legacy one, where
    // this filter has no entry.
    EXPECT_EQ(mapper_->UnregisterFilter(&category, nullptr, kUnregisteredClass), S_OK);
}

// ---- Monikers ----------------------------------------------------------------------------------

TEST_F(FilterMatchingTest, MonikersCreateTheFilterAndExposeItsProperties) {
    const GUID types[2] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB32};
    ComPtr<IEnumMoniker> e;
    // An exact RGB32 search from MERIT_PREFERRED + 1 leaves Renderer alone, so the second Next
    // must report the end with S_FALSE. Reset then makes the same entry available again.
    ASSERT_EQ(mapper_->EnumMatchingFilters(e.Put(), 0, TRUE, MERIT_PREFERRED + 1, TRUE, 1, types,
                                           nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    ComPtr<IMoniker> moniker;
    ULONG fetched = 0;
    ASSERT_EQ(e->Next(1, moniker.Put(), &fetched), S_OK);
    EXPECT_EQ(e->Next(1, moniker.Put(), &fetched), S_FALSE);
    ASSERT_EQ(e->Reset(), S_OK);
    ASSERT_EQ(e->Next(1, moniker.Put(), &fetched), S_OK);

    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()), S_OK);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(bag->Read(u"FriendlyName", &value, nullptr), S_OK);
    ASSERT_EQ(value.vt, VARTYPE(VT_BSTR));
    EXPECT_EQ(std::u16string(value.bstrVal), u"Renderer");
    // Frees the string and sets the type back to VT_EMPTY. Read takes the incoming type as the
    // type wanted, so a variant still marked VT_BSTR would ask for FilterData as a string.
    VariantClear(&value);
    ASSERT_EQ(bag->Read(u"FilterData", &value, nullptr), S_OK);
    EXPECT_EQ(value.vt, VARTYPE(VT_ARRAY | VT_UI1));
    VariantClear(&value);
    EXPECT_EQ(bag->Read(u"NoSuchValue", &value, nullptr), E_INVALIDARG);

    // The count is compared with its value just before the binding, so filters created earlier
    // don't matter.
    const int before = CreatedCount(kRecordingRendererClass);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
    EXPECT_EQ(CreatedCount(kRecordingRendererClass), before + 1);
    CLSID clsid;
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kRecordingRendererClass);

    LPOLESTR display = nullptr;
    ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &display), S_OK);
    const std::string instance = RegistryForm(kRecordingRendererClass);
    // The name is made of the software device prefix, the category's class id and the instance
    // key. The class id is ASCII, so it can be widened character by character.
    const std::u16string expected = u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\" +
                                    std::u16string(instance.begin(), instance.end());
    EXPECT_EQ(std::u16string(display), expected);
    // GetDisplayName allocates the string with the COM task allocator, and the caller has to free
    // it.
    CoTaskMemFree(display);
}

TEST_F(FilterMapperTest, APropertyBagWritesIntoTheFiltersKey) {
    ComPtr<IMoniker> moniker;
    const REGPINTYPES type = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
    REGFILTERPINS2 pin = {};
    pin.nMediaTypes = 1;
    pin.lpMediaType = &type;
    // The initialiser reaches the first member of the union, so {1, nullptr} sets cPins. That
    // shares its storage with cPins2, which leaves the pin count at 1, and the next line supplies
    // the matching array.
    REGFILTER2 filter = {2, MERIT_NORMAL, {{1, nullptr}}};
    filter.rgPins2 = &pin;
    // The third argument returns a moniker for the new entry, so the test gets at its properties
    // without a search.
    ASSERT_EQ(mapper_->RegisterFilter(kConverter24To32, u"Writable", moniker.Put(), nullptr, nullptr,
                                      &filter),
              S_OK);
    ASSERT_TRUE(moniker);
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()), S_OK);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 1234;
    ASSERT_EQ(bag->Write(u"Extra", &value), S_OK);
    VARIANT read;
    // An empty variant accepts the value in its stored type, so the number must come back as
    // VT_I4.
    VariantInit(&read);
    ASSERT_EQ(bag->Read(u"Extra", &read, nullptr), S_OK);
    EXPECT_EQ(read.vt, VARTYPE(VT_I4));
    EXPECT_EQ(read.lVal, 1234);
    // Setting the type turns the next call into a request for a string. The bag must refuse it and
    // not convert 1234 to text.
    read.vt = VT_BSTR;
    EXPECT_EQ(bag->Read(u"Extra", &read, nullptr), E_FAIL) << "a number is not read as a string";
}

// ---- The older interface -----------------------------------------------------------------------

class OlderFilterMapperTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        mapper_ = CreateInstance<IFilterMapper>(CLSID_FilterMapper, IID_IFilterMapper);
        ASSERT_TRUE(mapper_);
    }
    void TearDown() override {
        mapper_.Reset();
        ComTest::TearDown();
    }

    // The older interface takes the major type and subtype as separate arguments and returns plain
    // records in place of monikers. The results are again in the order of the enumeration.
    std::vector<std::u16string> Match(DWORD merit, const GUID& inputSubtype) {
        ComPtr<IEnumRegFilters> e;
        EXPECT_EQ(mapper_->EnumMatchingFilters(e.Put(), merit, TRUE, MEDIATYPE_Video, inputSubtype,
                                               FALSE, FALSE, GUID_NULL, GUID_NULL),
                  S_OK);
        std::vector<std::u16string> names;
        REGFILTER* record = nullptr;
        ULONG fetched = 0;
        while (e && e->Next(1, &record, &fetched) == S_OK) {
            // The name lies in the same block as the record, so it is copied before the block is
            // freed.
            names.push_back(record->Name);
            CoTaskMemFree(record);  // one block: the record and its name
        }
        return names;
    }

    ComPtr<IFilterMapper> mapper_;
};

// Walks through the three steps of the older interface: filter, pin, then pin type. The entry
// matches a type request once the last step is done and stops matching when its pin is removed.
TEST_F(OlderFilterMapperTest, BuildsAnEntryPinByPin) {
    ASSERT_EQ(mapper_->RegisterFilter(kConverter24To32, u"Old style", MERIT_NORMAL), S_OK);
    ASSERT_EQ(mapper_->RegisterPin(kConverter24To32, u"Input", FALSE, FALSE, FALSE, FALSE, CLSID_NULL,
                                   nullptr),
              S_OK);
    EXPECT_TRUE(Match(0, MEDIASUBTYPE_RGB24).empty()) << "no type registered yet";
    ASSERT_EQ(mapper_->RegisterPinType(kConverter24To32, u"Input", MEDIATYPE_Video, MEDIASUBTYPE_RGB24),
              S_OK);
    EXPECT_EQ(Match(0, MEDIASUBTYPE_RGB24), std::vector<std::u16string>{u"Old style"});
    // The filter has MERIT_NORMAL, so a floor of MERIT_PREFERRED leaves it out although its type
    // fits.
    EXPECT_TRUE(Match(MERIT_PREFERRED, MEDIASUBTYPE_RGB24).empty());
    // The filter exists but the pin doesn't, which has its own code. An unknown filter answers
    // with file not found instead.
    EXPECT_EQ(mapper_->RegisterPinType(kConverter24To32, u"Missing", MEDIATYPE_Video, MEDIASUBTYPE_RGB24),
              VFW_E_NOT_FOUND);
    ASSERT_EQ(mapper_->UnregisterPin(kConverter24To32, u"Input"), S_OK);
    EXPECT_TRUE(Match(0, MEDIASUBTYPE_RGB24).empty());
}

TEST_F(OlderFilterMapperTest, SharesItsEntriesWithTheNewerInterface) {
    ASSERT_EQ(mapper_->RegisterFilter(kConverter24To32, u"Shared", MERIT_NORMAL), S_OK);
    // Both interfaces are asked of one object and work on the same entries, so what the newer one
    // removes must be gone for the older one too.
    ComPtr<IFilterMapper2> newer = mapper_.Query<IFilterMapper2>(IID_IFilterMapper2);
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->UnregisterFilter(nullptr, nullptr, kConverter24To32), S_OK);
    EXPECT_EQ(mapper_->UnregisterFilter(kConverter24To32), HRESULT(0x80070002));
}

// Adding a pin must not create the filter's entry on the way; RegisterFilter has to come first.
TEST_F(OlderFilterMapperTest, PinsNeedARegisteredFilter) {
    EXPECT_EQ(mapper_->RegisterPin(kUnregisteredClass, u"Input", FALSE, FALSE, FALSE, FALSE, CLSID_NULL,
                                   nullptr),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace dshowtest
