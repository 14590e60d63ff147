// A COM server's class registration, in the test's own registry: what registering writes and
// that unregistering takes the class key away with everything below it, however deep, while
// the keys beside it stay.
#include <server.h>

#include <dv_registry.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "tests/support/temp_dir.h"

// {2B9C4E61-7A3D-4C5E-8F10-6D2E4A8B0C13}
static const CLSID kServedClsid = {
    0x2b9c4e61, 0x7a3d, 0x4c5e, {0x8f, 0x10, 0x6d, 0x2e, 0x4a, 0x8b, 0x0c, 0x13}};

// The module's class table: one class, no filter-mapper entry.
CFactoryTemplate g_Templates[] = {
    {OLESTR("Served Class"), &kServedClsid, nullptr, nullptr, nullptr}};
int g_cTemplates = 1;

namespace {

const char kClassKey[] = "CLSID\\{2B9C4E61-7A3D-4C5E-8F10-6D2E4A8B0C13}";
// Shares the class key's name as a prefix: a sloppy tree delete would take it too.
const char kNeighbourKey[] = "CLSID\\{2B9C4E61-7A3D-4C5E-8F10-6D2E4A8B0C13}x";

bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string ReadString(const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<none>";
    char value[MAX_PATH] = {};
    DWORD size = sizeof value - 1;
    LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(value) : "<none>";
}

void CreateKeyWithValue(const std::string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char text[] = "kept";
    RegSetValueExA(key, "Note", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
}

class ServerRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DV_REGISTRY", m_dir.File("registry").c_str(), 1);
        DvRegistryReset();
    }
    void TearDown() override {
        unsetenv("DV_REGISTRY");
        DvRegistryReset();
    }
    dvtest::TempDir m_dir;
};

TEST_F(ServerRegistration, RegisteringWritesTheClassAndItsServerKey) {
    ASSERT_EQ(AMovieDllRegisterServer2(TRUE), S_OK);
    EXPECT_EQ(ReadString(kClassKey, nullptr), "Served Class");
    const std::string server = std::string(kClassKey) + "\\InprocServer32";
    EXPECT_NE(ReadString(server, nullptr), "<none>");
    EXPECT_EQ(ReadString(server, "ThreadingModel"), "Both");
}

TEST_F(ServerRegistration, UnregisteringDeletesTheClassKeyWithEverythingBelowItAndNothingBeside) {
    ASSERT_EQ(AMovieDllRegisterServer2(TRUE), S_OK);
    // Keys others may have put under the class: several at one level, and a deep chain.
    const std::string below = std::string(kClassKey);
    CreateKeyWithValue(below + "\\Implemented Categories\\{00000000-0000-0000-0000-000000000001}");
    CreateKeyWithValue(below + "\\Implemented Categories\\{00000000-0000-0000-0000-000000000002}");
    CreateKeyWithValue(below + "\\A\\B\\C\\D\\E");
    CreateKeyWithValue(kNeighbourKey);
    CreateKeyWithValue(std::string(kNeighbourKey) + "\\InprocServer32");

    ASSERT_EQ(AMovieDllRegisterServer2(FALSE), S_OK);
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_TRUE(KeyExists("CLSID"));
    EXPECT_EQ(ReadString(kNeighbourKey, "Note"), "kept");
    EXPECT_TRUE(KeyExists(std::string(kNeighbourKey) + "\\InprocServer32"));
}

TEST_F(ServerRegistration, UnregisteringWhatWasNeverRegisteredSucceeds) {
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_EQ(AMovieDllRegisterServer2(FALSE), S_OK);
    EXPECT_EQ(AMovieDllRegisterServer2(TRUE), S_OK);
    EXPECT_EQ(AMovieDllRegisterServer2(FALSE), S_OK);
    EXPECT_EQ(AMovieDllRegisterServer2(FALSE), S_OK);
    EXPECT_FALSE(KeyExists(kClassKey));
}

}  // namespace
