// Multimedia streaming as the platform's own in-process server: loaded beside the platform the
// first time one of its classes is created and never before (so a process that never streams
// never maps FFmpeg's demuxers), kept loaded from then on, refused cleanly when it is missing or
// broken, and answering for its classes as a server's DllGetClassObject does.
#include <amstream.h>
#include <austream.h>
#include <dshow.h>
#include <dv_debug.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/com_ptr.h"
#include "tests/support/com_registry.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace amstreamtest {
namespace {

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(hr)));
    return text;
}

// The probe's report, without its first line (where the platform library was found).
struct ProbeRun {
    int exitCode = -1;
    std::string platform;
    std::string steps;
    std::string err;
};

// Runs the probe with `environment` ("NAME=value ..." for env), in a registry of its own.
ProbeRun RunProbe(const dvtest::TempDir& dir, const std::string& environment) {
    dvtest::CommandResult result = dvtest::RunCommand(
        "env DV_REGISTRY=" + dvtest::ShellQuote(dir.File("registry")) + " " + environment + " " +
        dvtest::ShellQuote(DV_AMSTREAM_PROBE));
    ProbeRun run;
    run.exitCode = result.exitCode;
    run.err = result.err;
    const std::string prefix = "platform ";
    const size_t end = result.out.find('\n');
    if (result.out.compare(0, prefix.size(), prefix) == 0 && end != std::string::npos) {
        run.platform = result.out.substr(prefix.size(), end - prefix.size());
        run.steps = result.out.substr(end + 1);
    } else {
        run.steps = result.out;
    }
    return run;
}

TEST(MultimediaStreamingServer, OnlyCreatingItsClassesLoadsItAndFfmpegsDemuxersAndItStays) {
    dvtest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const ProbeRun run = RunProbe(dir, "");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.steps,
              "start demuxers=0 server=0\n"
              "com 0x00000000\n"
              "graph 0x00000000\n"
              "after-graph demuxers=0 server=0\n"
              "stream 0x00000000\n"
              "audio-data 0x00000000\n"
              "after-create demuxers=1 server=1\n"
              "after-free demuxers=1 server=1\n"
              "kept-stream 0x00000000\n"
              "stream-again 0x00000000\n"
              "at-end demuxers=1 server=1\n");
}

// The probe on a platform library found in a folder where the server is missing or broken: both
// classes are refused with the loader's failure in COM's terms, every time they are asked for,
// the rest of COM goes on working, and nothing crashes.
TEST(MultimediaStreamingServer, AMissingOrBrokenServerIsARefusalNotACrash) {
    struct Case {
        const char* label;
        const char* server;  // the server file's stand-in: null none, "" text, else a link to it
        HRESULT expected;
        const char* logged;
    } cases[] = {
        {"no server beside the platform", nullptr, CO_E_DLLNOTFOUND, "cannot load in-process server"},
        {"a server that is no library", "", CO_E_ERRORINDLL, "cannot load in-process server"},
        {"a library without DllGetClassObject", DV_TEST_PLAIN_MODULE, CO_E_ERRORINDLL,
         "exports no DllGetClassObject"},
    };
    for (const Case& c : cases) {
        dvtest::TempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        const std::string platform = dir.File("libdvplatform.so");
        ASSERT_EQ(symlink(DV_PLATFORM_LIBRARY, platform.c_str()), 0);
        const std::string server = dir.File(DV_AMSTREAM_SERVER_NAME);
        if (c.server && !*c.server) {
            std::ofstream(server) << "this was never a library\n";
        } else if (c.server) {
            ASSERT_EQ(symlink(c.server, server.c_str()), 0);
        }
        const ProbeRun run = RunProbe(dir, "DV_DEBUG=1 LD_LIBRARY_PATH=" + dvtest::ShellQuote(dir.Path()));
        ASSERT_EQ(run.exitCode, 0) << c.label << "\n" << run.err;
        ASSERT_EQ(run.platform, platform) << c.label << ": the probe must run on the platform in the folder";
        const std::string refused = Hex(c.expected);
        EXPECT_EQ(run.steps,
                  "start demuxers=0 server=0\n"
                  "com 0x00000000\n"
                  "graph 0x00000000\n"
                  "after-graph demuxers=0 server=0\n"
                  "stream " + refused + "\n"
                  "audio-data " + refused + "\n"
                  "after-create demuxers=0 server=0\n"
                  "after-free demuxers=0 server=0\n"
                  "stream-again " + refused + "\n"
                  "at-end demuxers=0 server=0\n")
            << c.label;
        EXPECT_NE(run.err.find(c.logged), std::string::npos) << c.label << "\n" << run.err;
        EXPECT_NE(run.err.find(server), std::string::npos) << c.label << ": the message names the file\n" << run.err;
    }
}

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);

class ServerExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        com_ = std::make_unique<dvtest::ScopedComRegistry>(dir_.Path());
        ASSERT_TRUE(com_->Ready());
        module_ = LoadLibraryA(DV_AMSTREAM_SERVER_LIBRARY);
        ASSERT_NE(module_, nullptr) << DvLastLoadError();
        getClassObject_ = reinterpret_cast<GetClassObjectFn>(GetProcAddress(module_, "DllGetClassObject"));
        ASSERT_NE(getClassObject_, nullptr);
    }
    // The server is left loaded, as COM leaves it: FFmpeg's libraries are not made to unload.
    void TearDown() override { com_.reset(); }

    dvtest::TempDir dir_;
    std::unique_ptr<dvtest::ScopedComRegistry> com_;
    HMODULE module_ = nullptr;
    GetClassObjectFn getClassObject_ = nullptr;
};

TEST_F(ServerExportTest, DllGetClassObjectServesItsTwoClassesAndNothingElse) {
    struct Case {
        const char* label;
        const CLSID* clsid;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"the stream's class object", &CLSID_AMMultiMediaStream, &IID_IClassFactory, S_OK},
        {"the audio data's class object as IUnknown", &CLSID_AMAudioData, &IID_IUnknown, S_OK},
        {"the class object is no stream", &CLSID_AMMultiMediaStream, &IID_IAMMultiMediaStream, E_NOINTERFACE},
        {"a platform class it does not hold", &CLSID_FilterGraph, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"an interface id for a class", &IID_IClassFactory, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(getClassObject_(*c.clsid, *c.iid, reinterpret_cast<void**>(&object)), c.expected) << c.label;
        if (SUCCEEDED(c.expected)) {
            ASSERT_NE(object, nullptr) << c.label;
            object->Release();
        } else {
            EXPECT_EQ(object, nullptr) << c.label;
        }
    }
    EXPECT_EQ(getClassObject_(CLSID_AMMultiMediaStream, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(ServerExportTest, ItsFactoriesMakeTheirClassAndRefuseAggregation) {
    struct Case {
        const CLSID* clsid;
        const IID* iid;
    } cases[] = {
        {&CLSID_AMMultiMediaStream, &IID_IAMMultiMediaStream},
        {&CLSID_AMAudioData, &IID_IAudioData},
    };
    for (const Case& c : cases) {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject_(*c.clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
        ComPtr<IUnknown> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, *c.iid, object.PutVoid()), S_OK);
        IUnknown* outer = reinterpret_cast<IUnknown*>(0x1000);  // never called: refused first
        void* aggregated = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &aggregated), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(aggregated, nullptr);
        EXPECT_EQ(factory->CreateInstance(nullptr, *c.iid, nullptr), E_POINTER);
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    }
}

TEST_F(ServerExportTest, CoGetClassObjectHandsOutTheServersClassObjectInProcessOnly) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_AMMultiMediaStream, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    ComPtr<IAMMultiMediaStream> stream;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IAMMultiMediaStream, stream.PutVoid()), S_OK);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoGetClassObject(CLSID_AMAudioData, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

}  // namespace
}  // namespace amstreamtest
