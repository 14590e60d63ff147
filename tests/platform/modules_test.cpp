// LoadLibraryA and friends over real test modules, broken files and missing ones.
#include "tests/platform/platform_test_support.h"
#include "tests/platform/test_widget.h"

#include <dv_debug.h>
#include <dv_module.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

namespace {

// Exercises module loading and handle lookup, checking the returned value and, in most cases, what
// GetLastError says afterwards. Failing loads use files made in a scratch folder, while working
// ones use prebuilt modules whose paths come from DV_TEST_ macros. The server module prints a line
// on attach and on detach, and the fixture opens a debug channel around each test so that those
// lines can be counted. Tests free what they load, since a module left resident would spoil the
// attach count of a later test. The last tests ask about the executable and the platform library,
// which are present without any LoadLibraryA call.
typedef HMODULE (*OwnHandleFn)(void);

// Resolves symbolic links and relative parts. A path that cannot be resolved gives an empty
// string, so the comparison using it fails instead of crashing.
std::string RealPath(const char* path) {
    char full[PATH_MAX];
    return realpath(path, full) ? std::string(full) : std::string();
}

class LoadFailureTest : public ::testing::Test {
protected:
    dvtest::TempDir m_dir;
};

TEST_F(LoadFailureTest, MissingFileIsModNotFoundWithTheLoadersReason) {
    std::string path = m_dir.File("absent.ax");
    // Cleared first, so an error left over from earlier work cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_NE(std::string(DvLastLoadError()).find("absent.ax"), std::string::npos) << DvLastLoadError();
}

TEST_F(LoadFailureTest, FilesThatAreNoLibrariesAreBadFormat) {
    struct Case {
        const char* name;
        // A std::string because the ELF case passes its length, 7: four magic bytes and three
        // more. Its literal is split after \x7f, since the E that follows is a hex digit and would
        // be taken into the escape.
        std::string bytes;
    } cases[] = {
        {"text.ax", "this is not a shared library\n"},
        {"empty.ax", ""},
        {"truncated-elf.ax", std::string("\x7f" "ELF\x01\x01\x01", 7)},
    };
    for (const Case& c : cases) {
        std::string path = m_dir.File(c.name);
        dvtest::WriteBytes(path, c.bytes);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT)) << c.name;
        EXPECT_STRNE(DvLastLoadError(), "") << c.name;
    }
    EXPECT_EQ(LoadLibraryA(m_dir.Path().c_str()), nullptr);  // a folder
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LoadLibraryTest, DllMainRefusingAttachFailsTheLoad) {
    EXPECT_EQ(LoadLibraryA(DV_TEST_REFUSING_MODULE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    // And it was unloaded again.
    EXPECT_EQ(dlopen(DV_TEST_REFUSING_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

class ServerModuleTest : public ::testing::Test {
protected:
    void SetUp() override { DvDebugChannelBegin(); }
    void TearDown() override { DvDebugChannelEnd(); }
    // RTLD_NOLOAD finds a module only if it is already resident and never loads it. A hit still
    // adds a reference, so it is closed again; otherwise this check would itself keep the module
    // loaded.
    static bool IsLoaded(const char* path) {
        void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle != nullptr;
    }
};

TEST_F(ServerModuleTest, DllMainSeesOneAttachAndOneDetachAcrossNestedLoads) {
    HMODULE first = LoadLibraryA(DV_TEST_SERVER_MODULE);
    ASSERT_NE(first, nullptr) << DvLastLoadError();
    HMODULE second = LoadLibraryA(DV_TEST_SERVER_MODULE);
    // Both loads share one handle and differ only in the count of references: two here, one after
    // the first FreeLibrary, none after the second.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(DvLastLoadError(), "");
    EXPECT_TRUE(FreeLibrary(second));
    // One reference is still held, so DllMain must not have seen the detach yet.
    EXPECT_EQ(dvtest::CountOf(DvDebugChannelText(), TEST_SERVER_DETACH_LINE), 0u);
    EXPECT_TRUE(IsLoaded(DV_TEST_SERVER_MODULE));
    EXPECT_TRUE(FreeLibrary(first));

    std::string log = DvDebugChannelText();
    EXPECT_EQ(dvtest::CountOf(log, TEST_SERVER_ATTACH_LINE), 1u);
    EXPECT_EQ(dvtest::CountOf(log, TEST_SERVER_DETACH_LINE), 1u);
    EXPECT_FALSE(IsLoaded(DV_TEST_SERVER_MODULE));
    // No load is left to match this call, so the old handle value must be refused.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ServerModuleTest, GetProcAddressFindsOnlyTheModulesOwnExports) {
    HMODULE plain = LoadLibraryA(DV_TEST_PLAIN_MODULE);
    ASSERT_NE(plain, nullptr) << DvLastLoadError();
    auto value = reinterpret_cast<int (*)(void)>(GetProcAddress(plain, "TestPlainValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 7);
    // The platform is linked into the module, yet its exports are not the module's.
    SetLastError(0);
    // dlsym on a library handle also searches that library's dependencies, so a bare dlsym could
    // find this name. The lookup has to be narrowed to the module itself.
    EXPECT_EQ(GetProcAddress(plain, "CoCreateInstance"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(plain, "DllGetClassObject"), nullptr);
    // This is an ordinal packed into a pointer, so it must be turned down without being read as a
    // string.
    EXPECT_EQ(GetProcAddress(plain, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_TRUE(FreeLibrary(plain));
}

TEST_F(ServerModuleTest, ForgedModuleHandlesAreRefused) {
    int notAModule = 0;
    // A readable address that no load returned: a check against null alone would let it through.
    HMODULE forged = reinterpret_cast<HMODULE>(&notAModule);
    char path[64];
    EXPECT_EQ(GetProcAddress(forged, "DllMain"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetModuleFileNameA(forged, path, sizeof(path)), 0u);
    EXPECT_FALSE(FreeLibrary(forged));
    EXPECT_FALSE(DisableThreadLibraryCalls(forged));
    EXPECT_EQ(FindResourceA(forged, MAKEINTRESOURCEA(1), "PIPL"), nullptr);
}

TEST_F(ServerModuleTest, AModuleLearnsTheHandleLoadLibraryGave) {
    HMODULE module = LoadLibraryA(DV_TEST_SERVER_MODULE);
    ASSERT_NE(module, nullptr);
    auto ownHandle = reinterpret_cast<OwnHandleFn>(GetProcAddress(module, "TestServerOwnHandle"));
    ASSERT_NE(ownHandle, nullptr);
    EXPECT_EQ(ownHandle(), module);
    auto handleAtLoad = reinterpret_cast<OwnHandleFn>(GetProcAddress(module, "TestServerHandleAtLoad"));
    ASSERT_NE(handleAtLoad, nullptr);
    EXPECT_EQ(handleAtLoad(), module);
    EXPECT_TRUE(DisableThreadLibraryCalls(module));
    EXPECT_EQ(GetModuleHandleA("dv_test_server.so"), module);
    // The bare file name and the path find the same module. Neither lookup adds a reference,
    // because the single FreeLibrary below is enough to unload it.
    EXPECT_EQ(GetModuleHandleA(DV_TEST_SERVER_MODULE), module);
    FreeLibrary(module);
    EXPECT_EQ(GetModuleHandleA("dv_test_server.so"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ServerModuleTest, ModuleFileNameIsTheFullPath) {
    HMODULE module = LoadLibraryA(DV_TEST_SERVER_MODULE);
    ASSERT_NE(module, nullptr);
    char path[PATH_MAX];
    DWORD length = GetModuleFileNameA(module, path, sizeof(path));
    EXPECT_EQ(std::string(path), RealPath(DV_TEST_SERVER_MODULE));
    EXPECT_EQ(length, std::string(path).size());

    char small[8];
    // On truncation the result is the buffer size, not the length needed: 8 here, with seven
    // characters and the terminator stored.
    EXPECT_EQ(GetModuleFileNameA(module, small, sizeof(small)), static_cast<DWORD>(sizeof(small)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), std::string(path).substr(0, 7));
    FreeLibrary(module);
}

TEST(ExecutableModuleTest, NullMeansTheExecutableEverywhere) {
    char path[PATH_MAX];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof(path)), 0u);
    EXPECT_EQ(std::string(path), RealPath("/proc/self/exe"));
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    // Static, so that it lies in the executable's image; an ordinary local would be on the stack,
    // which belongs to no module.
    static const int anchor = 0;
    EXPECT_EQ(DvModuleHandleFromAddress(&anchor), self);
    EXPECT_EQ(DvCurrentModule(), self);
    char again[PATH_MAX];
    GetModuleFileNameA(self, again, sizeof(again));
    EXPECT_STREQ(again, path);
    // A null address belongs to no module, unlike a null handle, which stands for the executable.
    EXPECT_EQ(DvModuleHandleFromAddress(nullptr), nullptr);
}

TEST(ExecutableModuleTest, ThePlatformLibraryHasAHandleOfItsOwn) {
    HMODULE platform = DvModuleHandleFromAddress(reinterpret_cast<const void*>(&CoCreateInstance));
    ASSERT_NE(platform, nullptr);
    EXPECT_NE(platform, GetModuleHandleA(nullptr));
    char path[PATH_MAX];
    ASSERT_GT(GetModuleFileNameA(platform, path, sizeof(path)), 0u);
    EXPECT_NE(std::string(path).find("libdvplatform"), std::string::npos) << path;
    // The same name was not found through the plain module above, because it is an export of this
    // library.
    EXPECT_EQ(GetProcAddress(platform, "CoCreateInstance"), reinterpret_cast<FARPROC>(&CoCreateInstance));
}

}  // namespace
