#include "tests/compile/export_test_env.h"

#include <dv_registry.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/dv_facts.h"

namespace exporttest {

void UseRegistryIn(const ScratchDir& dir) {
    setenv("DV_REGISTRY", dir.File("registry").c_str(), 1);
    DvRegistryReset();
}

HRESULT RegisterFeed() {
    HMODULE feed = LoadLibraryA(DV_TEST_PLUGIN_DIR "/DvFeed.ax");
    if (!feed) return E_FAIL;
    typedef HRESULT(STDAPICALLTYPE * ServerFn)();
    auto registerServer = reinterpret_cast<ServerFn>(GetProcAddress(feed, "DllRegisterServer"));
    const HRESULT hr = registerServer ? registerServer() : E_NOINTERFACE;
    FreeLibrary(feed);
    return hr;
}

std::string Capture(const std::string& command, int* exitCode) {
    dvtest::CommandResult run = dvtest::RunCommand(command);
    if (exitCode) *exitCode = run.exitCode;
    return std::move(run.out);
}

int64_t SoundBytesOfFrames(int64_t start, int64_t end) {
    return (dv::AudioSamplesBefore(end, 32000) - dv::AudioSamplesBefore(start, 32000)) *
           dv::kAudioBlockAlign;
}

void FeedTest::SetUp() {
    ASSERT_FALSE(dir_.Path().empty());
    com_ = std::make_unique<dvtest::ScopedComRegistry>(dir_.Path());
    ASSERT_TRUE(com_->Ready());
    if (RegistersFeed()) {
        ASSERT_EQ(RegisterFeed(), S_OK);
    }
}

void FeedTest::TearDown() { com_.reset(); }

void CompilerTest::SetUp() {
    FeedTest::SetUp();
    if (HasFatalFailure()) return;
    module_ = LoadLibraryA(DV_TEST_PLUGIN_DIR "/DvCompile.prm");
    ASSERT_NE(module_, nullptr);
    entry_ = reinterpret_cast<host::CompileEntryFn>(GetProcAddress(module_, "xCompileEntry"));
    ASSERT_NE(entry_, nullptr);
}

void CompilerTest::TearDown() {
    if (module_) FreeLibrary(module_);
    FeedTest::TearDown();
}

}  // namespace exporttest
