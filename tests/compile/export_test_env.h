// What the compiler's end-to-end tests share: a scratch folder with a registry of its own
// (DvFeed registered or not), COM on the test's thread, the loaded DvCompile.prm, and ffprobe
// to read the exported files back.
#pragma once

#include "tests/support/com_registry.h"
#include "tests/support/ffprobe.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/compiler_selectors.h"

namespace exporttest {

// A fresh folder under the system temp dir, removed with its content.
using ScratchDir = dvtest::TempDir;

// Points the platform at a registry file inside `dir` for the rest of the test.
void UseRegistryIn(const ScratchDir& dir);
// Calls DvFeed.ax's DllRegisterServer from the build's plug-in folder.
HRESULT RegisterFeed();

// What ffprobe reads from a file (support/ffprobe.h).
using ProbedFile = dvtest::ProbedExport;
inline ProbedFile Probe(const std::string& path) { return dvtest::ProbeExport(path); }
using dvtest::FfprobeAvailable;
int64_t SoundBytesOfFrames(int64_t start, int64_t end);  // [start, end) at 32000 Hz

// Runs `command` through the shell and returns its standard output.
std::string Capture(const std::string& command, int* exitCode = nullptr);
using dvtest::ShellQuote;

// Base fixture: scratch folder, own registry with DvFeed registered (unless RegistersFeed
// says otherwise), COM on the test's thread.
class FeedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual bool RegistersFeed() const { return true; }

    ScratchDir dir_;
    std::unique_ptr<dvtest::ScopedComRegistry> com_;
};

// ... and DvCompile.prm loaded as the host loads it.
class CompilerTest : public FeedTest {
protected:
    void SetUp() override;
    void TearDown() override;
    int32_t Call(uint32_t selector, void* hostParams, void* record, int32_t index = 0) {
        return entry_(selector, static_cast<host::HostParams*>(hostParams), record, index);
    }

    HMODULE module_ = nullptr;
    host::CompileEntryFn entry_ = nullptr;
};

}  // namespace exporttest
