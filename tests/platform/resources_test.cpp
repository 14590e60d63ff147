// FindResourceA and friends over the test server's resource table.
#include "tests/platform/platform_test_support.h"
#include "tests/platform/test_widget.h"

#include <dv_debug.h>

namespace {

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = LoadLibraryA(DV_TEST_SERVER_MODULE);
        ASSERT_NE(m_module, nullptr) << DvLastLoadError();
    }
    void TearDown() override { FreeLibrary(m_module); }

    std::string Data(HRSRC resource) {
        HGLOBAL loaded = LoadResource(m_module, resource);
        if (!loaded) return "<not loaded>";
        const char* bytes = static_cast<const char*>(LockResource(loaded));
        return std::string(bytes, SizeofResource(m_module, resource));
    }

    HMODULE m_module = nullptr;
};

TEST_F(ResourceTest, IntegerNameAndStringType) {
    HRSRC resource = FindResourceA(m_module, MAKEINTRESOURCEA(TEST_RESOURCE_PIPL_ID), "PIPL");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(Data(resource), TEST_RESOURCE_PIPL_DATA);
}

TEST_F(ResourceTest, NamesAndTypesMatchAsWindowsMatchesThem) {
    struct Case {
        const char* label;
        LPCSTR name;
        LPCSTR type;
        const char* data;
    } cases[] = {
        {"string name, any case", "main", "impt", TEST_RESOURCE_ENGLISH},
        {"#number for an id", "#16000", "pipl", TEST_RESOURCE_PIPL_DATA},
        {"integer type", MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16), TEST_RESOURCE_VERSION},
    };
    for (const Case& c : cases) {
        HRSRC resource = FindResourceA(m_module, c.name, c.type);
        ASSERT_NE(resource, nullptr) << c.label;
        EXPECT_EQ(Data(resource), c.data) << c.label;
    }
}

TEST_F(ResourceTest, LanguagesAreChosenExactlyOrFirstFound) {
    EXPECT_EQ(Data(FindResourceA(m_module, "MAIN", "IMPT")), TEST_RESOURCE_ENGLISH);
    EXPECT_EQ(Data(FindResourceExA(m_module, "IMPT", "MAIN", 1031)), TEST_RESOURCE_GERMAN);
    EXPECT_EQ(Data(FindResourceExA(m_module, "IMPT", "MAIN", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))),
              TEST_RESOURCE_ENGLISH);
    EXPECT_EQ(Data(FindResourceExA(m_module, "IMPT", "MAIN", 0)), TEST_RESOURCE_ENGLISH);
    // An entry that leaves its language at 0 counts as en-US.
    EXPECT_EQ(Data(FindResourceExA(m_module, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), 1033)),
              TEST_RESOURCE_VERSION);
}

TEST_F(ResourceTest, MissingResourcesSayWhatIsMissing) {
    struct Case {
        const char* label;
        HRSRC found;
        DWORD error;
    };
    Case cases[3];
    cases[0] = {"type", FindResourceA(m_module, "MAIN", "NOPE"), 0};
    cases[0].error = GetLastError();
    cases[1] = {"name", FindResourceA(m_module, "OTHER", "IMPT"), 0};
    cases[1].error = GetLastError();
    cases[2] = {"language", FindResourceExA(m_module, "IMPT", "MAIN", 1036), 0};
    cases[2].error = GetLastError();
    const DWORD expected[] = {ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND,
                              ERROR_RESOURCE_LANG_NOT_FOUND};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cases[i].found, nullptr) << cases[i].label;
        EXPECT_EQ(cases[i].error, expected[i]) << cases[i].label;
    }
}

TEST_F(ResourceTest, AModuleWithoutATableHasNoResources) {
    HMODULE plain = LoadLibraryA(DV_TEST_PLAIN_MODULE);
    ASSERT_NE(plain, nullptr);
    // The server's table is loaded in the process, but it is not the plain module's.
    EXPECT_EQ(FindResourceA(plain, "MAIN", "IMPT"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(FindResourceA(nullptr, "MAIN", "IMPT"), nullptr);  // nor the executable's
    FreeLibrary(plain);
}

TEST_F(ResourceTest, ForeignResourceHandlesAreRefused) {
    HRSRC genuine = FindResourceA(m_module, "MAIN", "IMPT");
    ASSERT_NE(genuine, nullptr);
    HMODULE plain = LoadLibraryA(DV_TEST_PLAIN_MODULE);
    int notAResource = 0;
    EXPECT_EQ(LoadResource(plain, genuine), nullptr);  // another module's entry
    EXPECT_EQ(LoadResource(m_module, reinterpret_cast<HRSRC>(&notAResource)), nullptr);
    EXPECT_EQ(SizeofResource(m_module, reinterpret_cast<HRSRC>(&notAResource)), 0u);
    EXPECT_EQ(LoadResource(m_module, nullptr), nullptr);
    FreeLibrary(plain);
}

}  // namespace
