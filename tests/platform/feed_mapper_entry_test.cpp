// What DvFeed's self-registration leaves in the filter mapper, read back byte for byte from
// its instance key: the merit, the two output pins with their names, connections and media
// types. Intelligent connection and the export see the filter through this record only.
#include "tests/platform/platform_test_support.h"

#include <dshow.h>
#include <objbase.h>

#include "feed/dvfeed_deliver.h"
#include "platform/dshow/filter_data_codec.h"

namespace {

std::string RegistryForm(REFGUID guid) {
    OLECHAR wide[40] = {};
    StringFromGUID2(guid, wide, 40);
    std::string text;
    for (const OLECHAR* c = wide; *c; ++c) text += static_cast<char>(*c);
    return text;
}

class FeedMapperEntry : public dvtest::IsolatedRegistryTest {
protected:
    void SetUp() override {
        dvtest::IsolatedRegistryTest::SetUp();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        m_feed = LoadLibraryA(DV_TEST_PLUGIN_DIR "/DvFeed.ax");
        ASSERT_NE(m_feed, nullptr);
    }
    void TearDown() override {
        if (m_feed) FreeLibrary(m_feed);
        CoUninitialize();
        dvtest::IsolatedRegistryTest::TearDown();
    }
    HRESULT CallServer(const char* name) {
        typedef HRESULT(STDAPICALLTYPE * ServerFn)();
        auto server = reinterpret_cast<ServerFn>(GetProcAddress(m_feed, name));
        return server ? server() : E_NOINTERFACE;
    }
    // The instance key's friendly name and decoded FilterData; false when either is missing.
    bool ReadEntry(std::string* friendlyName, dvdshow::FilterData* data) {
        const std::string path = "CLSID\\" + RegistryForm(CLSID_LegacyAmFilterCategory) + "\\Instance\\" +
                                 RegistryForm(CLSID_DvFeedSource);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        char name[64] = {};
        DWORD type = 0, size = sizeof name;
        bool ok = RegQueryValueExA(key, "FriendlyName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) ==
                      ERROR_SUCCESS && type == REG_SZ;
        *friendlyName = name;
        std::vector<BYTE> bytes(4096);
        size = static_cast<DWORD>(bytes.size());
        ok = ok && RegQueryValueExA(key, "FilterData", nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS &&
             type == REG_BINARY && SUCCEEDED(dvdshow::DecodeFilterData(bytes.data(), size, data));
        RegCloseKey(key);
        return ok;
    }

    HMODULE m_feed = nullptr;
};

struct ExpectedPin {
    std::u16string name;
    GUID major;
};

void ExpectTheSetupRecord(const dvdshow::FilterData& data) {
    EXPECT_EQ(data.merit, static_cast<DWORD>(MERIT_DO_NOT_USE));
    const ExpectedPin expected[] = {{u"Video Output", MEDIATYPE_Video}, {u"Audio Output", MEDIATYPE_Audio}};
    ASSERT_EQ(data.pins.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const dvdshow::RegisteredPin& pin = data.pins[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(pin.name == expected[i].name) << "pins keep the setup record's names and order";
        EXPECT_EQ(pin.flags, static_cast<DWORD>(REG_PINFLAG_B_OUTPUT)) << "output; not rendered, zero or many";
        EXPECT_TRUE(pin.connectsToFilter == GUID_NULL);
        EXPECT_TRUE(pin.connectsToPin == u"Input");
        ASSERT_EQ(pin.types.size(), 1u);
        EXPECT_TRUE(pin.types[0].major == expected[i].major);
        EXPECT_TRUE(pin.types[0].sub == MEDIASUBTYPE_NULL);
        EXPECT_TRUE(pin.mediums.empty());
        EXPECT_FALSE(pin.hasCategory);
    }
}

TEST_F(FeedMapperEntry, HoldsTheMeritTheTwoOutputPinsAndTheirMediaTypes) {
    ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
    std::string name;
    dvdshow::FilterData data;
    ASSERT_TRUE(ReadEntry(&name, &data));
    EXPECT_EQ(name, "DvFeed");
    ExpectTheSetupRecord(data);
}

TEST_F(FeedMapperEntry, ARepeatedRegistrationWritesTheSameRecordAndUnregisteringRemovesIt) {
    ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
    ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
    std::string name;
    dvdshow::FilterData data;
    ASSERT_TRUE(ReadEntry(&name, &data));
    ExpectTheSetupRecord(data);
    ASSERT_EQ(CallServer("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(ReadEntry(&name, &data));
}

}  // namespace
