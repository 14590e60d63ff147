// The compile request under conditions the host sets and Windows enforces: the host's thread
// has no COM of its own, and the host holds the old output file open with a sharing of its
// choosing when it asks for the export.
#include <gtest/gtest.h>

#include <dshow.h>
#include <windows.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/compile/export_test_env.h"
#include "tests/compile/fake_host.h"
#include "host/compiler_records.h"
#include "tests/support/peer_media.h"

namespace {

using exporttest::CompilerTest;
using exporttest::Probe;
using exporttest::ProbedFile;
using exporttest::SoundBytesOfFrames;

class CompileUnderHostConditions : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        if (!exporttest::FfprobeAvailable()) DV_NEEDS_PEER_TOOL("ffprobe is not on PATH");
    }
    void ExpectExport(const std::string& path, int64_t frames) {
        const ProbedFile p = Probe(path);
        EXPECT_EQ(p.videoCodec, "dvvideo");
        EXPECT_EQ(p.videoFrames, frames);
        EXPECT_EQ(p.soundBytes, SoundBytesOfFrames(0, frames));
    }

    FakeHost host_;
};

// The plug-in's start-up opens the apartment that every later request of that thread uses;
// nothing else on the thread does (COM calls there answer CO_E_NOTINITIALIZED).
TEST_F(CompileUnderHostConditions, AHostThreadWithoutComExportsAfterStartUp) {
    const std::string path = dir_.File("out.avi");
    int32_t startup = -1, compile = -1, shutdown = -1;
    HRESULT comBefore = S_OK, comAfter = S_OK;
    std::thread hostThread([&] {
        void* object = nullptr;
        comBefore = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
        host::CompilerInfoRecord info = {};
        startup = Call(host::selStartup, host_.Params(), &info);
        host::CompileRecord record = host_.MakeCompileRecord(path.c_str(), 0, 3);
        compile = Call(host::selCompile, host_.Params(), &record);
        shutdown = Call(host::selShutdown, host_.Params(), nullptr);
        comAfter = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
    });
    hostThread.join();
    EXPECT_EQ(comBefore, CO_E_NOTINITIALIZED) << "the host's thread starts without COM";
    EXPECT_EQ(startup, 0);
    EXPECT_EQ(compile, 0);
    EXPECT_EQ(shutdown, 0);
    EXPECT_EQ(comAfter, CO_E_NOTINITIALIZED) << "shutdown closes the apartment start-up opened";
    ExpectExport(path, 3);
}

// The old file is deleted while the host's handle is still open, and the handle closed after
// that attempt. A second name for the old file shows what the deletion did: when the host's
// handle allows deletion the name goes (on the close) and the export is a new file, the second
// name keeping the old bytes; when it does not, the old file stays and the export overwrites
// it, so the second name sees the export too.
struct HeldOldFile {
    const char* name;
    DWORD hostShare;
    bool oldFileReplacedInPlace;
};

class CompileOverAHeldOldFile : public CompileUnderHostConditions,
                                public ::testing::WithParamInterface<HeldOldFile> {};

TEST_P(CompileOverAHeldOldFile, TheDeletionComesBeforeTheHostsHandleIsClosed) {
    const std::string path = dir_.File("old.avi");
    const std::string secondName = dir_.File("second-name-of-old.avi");
    const std::string oldBytes(4 << 20, 'o');  // longer than the export: a partial overwrite shows
    {
        HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(writer, oldBytes.data(), static_cast<DWORD>(oldBytes.size()), &written, nullptr));
        CloseHandle(writer);
    }
    ASSERT_EQ(::link(path.c_str(), secondName.c_str()), 0);
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, GetParam().hostShare, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    host::CompileRecord record = host_.MakeCompileRecord(path.c_str(), 0, 2);
    record.outputFileHandle = handle;

    EXPECT_EQ(Call(host::selCompile, host_.Params(), &record), 0);
    EXPECT_FALSE(CloseHandle(handle)) << "the plug-in closes the host's handle";
    ExpectExport(path, 2);
    struct stat exported, second;
    ASSERT_EQ(::stat(path.c_str(), &exported), 0);
    ASSERT_EQ(::stat(secondName.c_str(), &second), 0);
    EXPECT_EQ(exported.st_ino == second.st_ino, GetParam().oldFileReplacedInPlace);
    if (GetParam().oldFileReplacedInPlace) {
        EXPECT_LT(exported.st_size, static_cast<off_t>(oldBytes.size())) << "the writer emptied the old file";
    } else {
        EXPECT_EQ(second.st_size, static_cast<off_t>(oldBytes.size())) << "the old file is untouched";
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostSharing, CompileOverAHeldOldFile,
    ::testing::Values(HeldOldFile{"WithDeleteSharing", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
                      HeldOldFile{"WithoutDeleteSharing", FILE_SHARE_READ | FILE_SHARE_WRITE, true}),
    [](const ::testing::TestParamInfo<HeldOldFile>& info) { return std::string(info.param.name); });

}  // namespace
