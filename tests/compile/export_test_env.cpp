#include "export_test_env.h"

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

bool FfprobeAvailable() {
    int code = -1;
    Capture("ffprobe -version >/dev/null 2>&1", &code);
    return code == 0;
}

ProbedFile Probe(const std::string& path) {
    ProbedFile p;
    const std::string file = ShellQuote(path) + " 2>/dev/null";
    int code = -1;
    std::stringstream video(Capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " + file,
                                    &code));
    std::string field;
    if (code != 0 || !std::getline(video, field, ',')) return p;
    p.videoCodec = field;
    std::getline(video, field, ',');
    p.width = std::atoi(field.c_str());
    std::getline(video, field, ',');
    p.height = std::atoi(field.c_str());
    std::getline(video, field);
    p.videoFrames = std::atoll(field.c_str());

    const std::string rate = Capture(
        "ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 " + file, &code);
    if (code != 0) return p;
    p.sampleRate = std::atoi(rate.c_str());
    std::stringstream packets(Capture(
        "ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 " + file, &code));
    if (code != 0) return p;
    int64_t bytes = 0;
    std::string line;
    while (std::getline(packets, line)) bytes += std::atoll(line.c_str());
    p.soundBytes = bytes;
    return p;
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
