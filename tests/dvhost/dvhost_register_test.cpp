// dvhost register / unregister, what regsvr32 does.
#include "tests/dvhost/dvhost_test_fixture.h"

namespace {

using DvhostRegister = DvhostTest;

TEST_F(DvhostRegister, RegistersAndUnregistersDvFeed) {
    DvhostRun run;
    JsonNode r = RunJson({"register", DV_TEST_PLUGIN_DIR "/DvFeed.ax", "--json"}, &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(r.Bool("ok"));
    EXPECT_EQ(r.Str("function"), "DllRegisterServer");
    EXPECT_EQ(r.Str("hresult"), "0x00000000 (S_OK)");
    EXPECT_NE(ReadWholeFile(runner_.RegistryPath()).find("DvFeed.ax"), std::string::npos)
        << "the registry names the server's file";

    r = RunJson({"unregister", DV_TEST_PLUGIN_DIR "/DvFeed.ax", "--json"}, &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(r.Str("function"), "DllUnregisterServer");
    EXPECT_EQ(ReadWholeFile(runner_.RegistryPath()).find("DvFeed.ax"), std::string::npos);
}

struct RefusedRegistration {
    const char* name;
    std::string file;
    const char* reason;  // part of the message on standard error
};

class DvhostRegisterRefuses : public DvhostTest,
                              public ::testing::WithParamInterface<RefusedRegistration> {};

TEST_P(DvhostRegisterRefuses, WithANonZeroExit) {
    const DvhostRun run = Run({"register", GetParam().file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DvhostRegisterRefuses,
    ::testing::Values(
        RefusedRegistration{"NoServerExports", DV_TEST_PLUGIN_DIR "/DvCompile.prm", "DllRegisterServer"},
        RefusedRegistration{"MissingFile", DV_TEST_PLUGIN_DIR "/NoSuchServer.ax", "NoSuchServer.ax"}),
    [](const ::testing::TestParamInfo<RefusedRegistration>& info) { return std::string(info.param.name); });

}  // namespace
