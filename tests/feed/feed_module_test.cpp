// DvFeed as a COM server module: its interfaces, its pins, its class object, when it may be
// unloaded, what registering writes (in the test's own registry) and its version resource.
#include "tests/feed/feed_test_support.h"
#include "tests/support/ascii_text.h"

#include <dv_registry.h>
#include <gtest/gtest.h>

#include <string.h>

namespace {

const char kClassKey[] = "CLSID\\{6C0E3B51-9F2A-4D8E-B7A3-2E5D1C4F8A90}";

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);

ComPtr<IBaseFilter> CreateFilter() {
    ComPtr<IBaseFilter> filter;
    CoCreateInstance(CLSID_DvFeedSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid());
    return filter;
}

ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

using dvtest::AsciiOf;

class FeedModule : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.Ready()) << std::hex << env.RegisterResult(); }
    FeedEnvironment env;
};

TEST_F(FeedModule, QueryInterfaceRefusesANullOutPointer) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->QueryInterface(IID_IDvFeedDeliver, nullptr), E_POINTER);
    EXPECT_EQ(filter->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
}

TEST_F(FeedModule, DeliverInterfaceIsTheSameOnEveryCallWithOneReferenceEach) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    ASSERT_TRUE(filter);
    ULONG before = References(filter.Get());
    ComPtr<IDvFeedDeliver> first, second;
    ASSERT_EQ(filter->QueryInterface(IID_IDvFeedDeliver, first.PutVoid()), S_OK);
    ASSERT_EQ(filter->QueryInterface(IID_IDvFeedDeliver, second.PutVoid()), S_OK);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(References(filter.Get()), before + 2);
}

TEST_F(FeedModule, AnswersTheFilterInterfacesWithOneIdentity) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    ASSERT_TRUE(filter);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    for (const IID* iid : {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist, &IID_IAMovieSetup,
                           &IID_IDvFeedDeliver}) {
        ComPtr<IUnknown> answer, back;
        ASSERT_EQ(filter->QueryInterface(*iid, answer.PutVoid()), S_OK);
        ASSERT_EQ(answer->QueryInterface(IID_IUnknown, back.PutVoid()), S_OK);
        EXPECT_EQ(back.Get(), identity.Get());
    }
    void* none = &none;
    EXPECT_EQ(filter->QueryInterface(IID_IMemInputPin, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    CLSID clsid = {};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DvFeedSource);
}

TEST_F(FeedModule, HasAVideoAndAnAudioOutputNumberedFromOne) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    ASSERT_TRUE(filter);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.Put()), S_OK);
    IPin* got[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
    ComPtr<IPin> held[3] = {ComPtr<IPin>::Adopt(got[0]), ComPtr<IPin>::Adopt(got[1]), ComPtr<IPin>::Adopt(got[2])};
    ASSERT_EQ(fetched, 2u);
    const char* names[] = {"Video Out", "Audio Out"};
    const char* ids[] = {"1", "2"};
    for (ULONG i = 0; i < fetched; ++i) {
        const ComPtr<IPin>& pin = held[i];
        PIN_INFO info = {};
        ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
        ComPtr<IBaseFilter>::Adopt(info.pFilter);
        EXPECT_EQ(info.dir, PINDIR_OUTPUT);
        EXPECT_EQ(AsciiOf(info.achName), names[i]);
        LPWSTR id = nullptr;
        ASSERT_EQ(pin->QueryId(&id), S_OK);
        EXPECT_EQ(AsciiOf(id), ids[i]);
        CoTaskMemFree(id);
    }
    ComPtr<IPin> found;
    ASSERT_EQ(filter->FindPin(OLESTR("2"), found.Put()), S_OK);
    PIN_INFO info = {};
    found->QueryPinInfo(&info);
    ComPtr<IBaseFilter>::Adopt(info.pFilter);
    EXPECT_EQ(AsciiOf(info.achName), "Audio Out");
    EXPECT_EQ(filter->FindPin(OLESTR("3"), found.Put()), VFW_E_NOT_FOUND);
    EXPECT_EQ(filter->FindPin(OLESTR("Video Out"), found.Put()), VFW_E_NOT_FOUND);
}

TEST_F(FeedModule, ClassObjectServesOnlyTheFilterClass) {
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(env.Export("DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(getClassObject(CLSID_DvFeedSource, IID_IClassFactory, factory.PutVoid()), S_OK);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(getClassObject(CLSID_DvFeedSource, IID_IUnknown, unknown.PutVoid()), S_OK);
    ComPtr<IUnknown> other;
    EXPECT_EQ(getClassObject(CLSID_DvFeedSource, IID_IPersist, other.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(getClassObject(CLSID_FilterGraph, IID_IClassFactory, other.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(other);

    ComPtr<IBaseFilter> made;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, made.PutVoid()), S_OK);
    // Aggregation hands out only the inner IUnknown.
    EXPECT_EQ(factory->CreateInstance(made.Get(), IID_IBaseFilter, other.PutVoid()), CLASS_E_NOAGGREGATION);
}

// An outer object aggregating the filter: the filter's interfaces count references on it.
class Outer : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) return GetInterface(this, ppv);
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    LONG refs = 1;
    IUnknown* inner = nullptr;
};

TEST_F(FeedModule, AggregatedFilterDelegatesToItsOuterObject) {
    Outer outer;
    ASSERT_EQ(CoCreateInstance(CLSID_DvFeedSource, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    ComPtr<IDvFeedDeliver> deliver;
    ASSERT_EQ(outer.QueryInterface(IID_IDvFeedDeliver, deliver.PutVoid()), S_OK);
    EXPECT_EQ(outer.refs, 2);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(deliver->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
    identity.Reset();
    deliver.Reset();
    EXPECT_EQ(outer.refs, 1);
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(env.CanUnloadNow(), S_OK);
}

TEST_F(FeedModule, CanUnloadOnlyWithNothingAliveAndNoLock) {
    EXPECT_EQ(env.CanUnloadNow(), S_OK);
    {
        ComPtr<IBaseFilter> filter = CreateFilter();
        ASSERT_TRUE(filter);
        EXPECT_EQ(env.CanUnloadNow(), S_FALSE);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(filter->EnumPins(pins.Put()), S_OK);
        filter.Reset();
        EXPECT_EQ(env.CanUnloadNow(), S_FALSE) << "a live enumerator holds the filter";
    }
    EXPECT_EQ(env.CanUnloadNow(), S_OK);

    auto getClassObject = reinterpret_cast<GetClassObjectFn>(env.Export("DllGetClassObject"));
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_DvFeedSource, IID_IClassFactory, factory.PutVoid()), S_OK);
    EXPECT_EQ(env.CanUnloadNow(), S_FALSE);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(env.CanUnloadNow(), S_FALSE);
    ASSERT_EQ(getClassObject(CLSID_DvFeedSource, IID_IClassFactory, factory.PutVoid()), S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    EXPECT_EQ(env.CanUnloadNow(), S_OK);
}

// --- Registration ---------------------------------------------------------------------------

std::string ReadString(const char* keyPath, const char* valueName, LONG* status = nullptr) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key);
    if (status) *status = rc;
    if (rc != ERROR_SUCCESS) return "";
    char value[512] = {};
    DWORD size = sizeof(value);
    DWORD type = 0;
    rc = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status) *status = rc;
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : "";
}

bool KeyExists(const char* keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

struct MapperEntry {
    std::string name;
};

// The filter mapper's entries for DvFeed among the filters with an output of `major` and a
// merit of at least `merit`.
std::vector<MapperEntry> MapperEntries(const GUID& major, DWORD merit = 0) {
    std::vector<MapperEntry> entries;
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper.PutVoid())))
        return entries;
    GUID outputTypes[2] = {major, GUID_NULL};
    ComPtr<IEnumMoniker> found;
    if (mapper->EnumMatchingFilters(found.Put(), 0, FALSE, merit, FALSE, 0, nullptr, nullptr, nullptr, FALSE,
                                    TRUE, 1, outputTypes, nullptr, nullptr) != S_OK)
        return entries;
    IMoniker* moniker = nullptr;
    while (found->Next(1, &moniker, nullptr) == S_OK) {
        ComPtr<IMoniker> held(moniker);
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) continue;
        VARIANT clsidText;
        VariantInit(&clsidText);
        CLSID clsid = {};
        bool ours = SUCCEEDED(bag->Read(OLESTR("CLSID"), &clsidText, nullptr)) && clsidText.vt == VT_BSTR &&
                    SUCCEEDED(CLSIDFromString(clsidText.bstrVal, &clsid)) && clsid == CLSID_DvFeedSource;
        VariantClear(&clsidText);
        if (!ours) continue;
        VARIANT name;
        VariantInit(&name);
        MapperEntry entry;
        if (SUCCEEDED(bag->Read(OLESTR("FriendlyName"), &name, nullptr)) && name.vt == VT_BSTR)
            entry.name = AsciiOf(name.bstrVal);
        VariantClear(&name);
        entries.push_back(entry);
    }
    return entries;
}

TEST_F(FeedModule, RegisteringWritesTheClassAndItsInProcessServer) {
    EXPECT_EQ(ReadString(kClassKey, nullptr), "Premiere Virtural Source Filter");
    std::string server = std::string(kClassKey) + "\\InprocServer32";
    EXPECT_EQ(ReadString(server.c_str(), nullptr), env.ModulePath());
    EXPECT_EQ(ReadString(server.c_str(), "ThreadingModel"), "Both");
}

TEST_F(FeedModule, RegisteringTwiceLeavesOneMapperEntry) {
    ASSERT_EQ(env.Register(), S_OK);
    std::vector<MapperEntry> video = MapperEntries(MEDIATYPE_Video);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].name, "DvFeed");
    EXPECT_EQ(MapperEntries(MEDIATYPE_Audio).size(), 1u);
    // Merit MERIT_DO_NOT_USE: listed at that merit, not above it.
    EXPECT_EQ(MapperEntries(MEDIATYPE_Video, MERIT_DO_NOT_USE).size(), 1u);
    EXPECT_EQ(MapperEntries(MEDIATYPE_Video, MERIT_DO_NOT_USE + 1).size(), 0u);
}

TEST_F(FeedModule, UnregisteringRemovesTheClassAndTheMapperEntry) {
    ASSERT_EQ(env.Unregister(), S_OK);
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_TRUE(MapperEntries(MEDIATYPE_Video).empty());
    ComPtr<IBaseFilter> filter;
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_DvFeedSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                        filter.PutVoid())));
    // Again, now that nothing is registered.
    EXPECT_EQ(env.Unregister(), S_OK);
}

TEST(FeedModuleRegistry, UnregisteringWhatWasNeverRegisteredSucceeds) {
    FeedEnvironment env(false);
    ASSERT_NE(env.Module(), nullptr);
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_EQ(env.Unregister(), S_OK);
    EXPECT_FALSE(KeyExists(kClassKey));
}

// --- Version resource --------------------------------------------------------------------------

// One node of a VS_VERSIONINFO block: its key, its value bytes and its children.
struct VersionNode {
    std::string key;
    std::vector<BYTE> value;
    uint16_t type = 0;
    std::vector<VersionNode> children;
};

size_t AlignUp(size_t offset) { return (offset + 3) & ~static_cast<size_t>(3); }

bool ParseVersionNode(const BYTE* data, size_t size, VersionNode* node) {
    if (size < 6) return false;
    uint16_t length, valueLength, type;
    memcpy(&length, data, 2);
    memcpy(&valueLength, data + 2, 2);
    memcpy(&type, data + 4, 2);
    if (length < 6 || length > size) return false;
    size_t at = 6;
    for (;;) {
        if (at + 2 > length) return false;
        uint16_t unit;
        memcpy(&unit, data + at, 2);
        at += 2;
        if (!unit) break;
        node->key += static_cast<char>(unit);
    }
    at = AlignUp(at);
    size_t valueBytes = type == 1 ? valueLength * 2u : valueLength;
    if (at + valueBytes > length) return false;
    node->value.assign(data + at, data + at + valueBytes);
    node->type = type;
    at = AlignUp(at + valueBytes);
    while (at < length) {
        VersionNode child;
        if (!ParseVersionNode(data + at, length - at, &child)) return false;
        uint16_t childLength;
        memcpy(&childLength, data + at, 2);
        node->children.push_back(std::move(child));
        at = AlignUp(at + childLength);
    }
    return true;
}

std::string TextOf(const VersionNode& node) {
    std::string text;
    for (size_t i = 0; i + 1 < node.value.size(); i += 2) {
        uint16_t unit = static_cast<uint16_t>(node.value[i] | node.value[i + 1] << 8);
        if (!unit) break;
        text += static_cast<char>(unit);
    }
    return text;
}

TEST_F(FeedModule, CarriesTheVersionResource) {
    HRSRC found = FindResourceA(env.Module(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(env.Module(), found);
    const auto* data = static_cast<const BYTE*>(LockResource(loaded));
    ASSERT_NE(data, nullptr);
    VersionNode root;
    ASSERT_TRUE(ParseVersionNode(data, SizeofResource(env.Module(), found), &root));
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    ASSERT_EQ(root.value.size(), 52u);
    uint32_t fixed[13];
    memcpy(fixed, root.value.data(), sizeof(fixed));
    EXPECT_EQ(fixed[0], 0xFEEF04BDu);
    EXPECT_EQ(fixed[2], 0x00010000u) << "file version 1.0";
    EXPECT_EQ(fixed[3], 0u) << "file version .0.0";
    EXPECT_EQ(fixed[4], 0x00010000u) << "product version 1.0";
    EXPECT_EQ(fixed[9], 2u) << "a DLL";

    const VersionNode* table = nullptr;
    for (const VersionNode& child : root.children) {
        if (child.key == "StringFileInfo" && !child.children.empty()) table = &child.children[0];
    }
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->key, "040904E4");
    std::vector<std::pair<std::string, std::string>> strings;
    for (const VersionNode& entry : table->children) strings.emplace_back(entry.key, TextOf(entry));
    std::vector<std::pair<std::string, std::string>> expected = {
        {"FileDescription", "Premiere 5.1c Dvsd Compiler"},
        {"FileVersion", "1.00"},
        {"ProductVersion", "1.00"},
        {"InternalName", "DvFeed.ax"},
        {"OriginalFilename", "DvFeed.ax"},
        {"ActiveMovie", "Filter dll"},
        {"OLESelfRegister", "AM20"},
    };
    EXPECT_EQ(strings, expected);
}

}  // namespace
