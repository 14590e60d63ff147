// The Windows build's resource script, written from the same constant data as the Linux table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/importer_resource.h"
#include "host/module_resource.h"
#include "host/plugin_property_lists.h"
#include "host/resource_script.h"

namespace fs = std::filesystem;

namespace {

inline constexpr host::ModuleResource kTwoResources[] = {
    host::PiplResource(host::kDvImportPipl),
    host::NamedTypeResource(host::kImporterResourceType, uint16_t(host::kImporterResourceId),
                            host::kDvImportFileTypes),
};

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ResourceScript : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("dv_resource_script_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    int Write(const std::string& dir) {
        std::string program = "generator";
        std::string base = "DvImport";
        std::vector<char*> argv = {program.data(), const_cast<char*>(dir.c_str()), base.data()};
        return host::WriteResourceScript(int(argv.size()), argv.data(), kTwoResources);
    }

    fs::path dir_;
};

TEST_F(ResourceScript, NamesEachResourceWithItsLanguageAndFile) {
    ASSERT_EQ(Write(dir_.string()), 0);
    const std::string rc = ReadText(dir_ / "DvImport.rc");
    EXPECT_NE(rc.find("LANGUAGE 0x09, 0x01\n16000 PIPL \"DvImport_res0.bin\"\n"), std::string::npos) << rc;
    EXPECT_NE(rc.find("LANGUAGE 0x09, 0x01\n1000 IMPT \"DvImport_res1.bin\"\n"), std::string::npos) << rc;
}

TEST_F(ResourceScript, BinariesHoldTheConstantBytes) {
    ASSERT_EQ(Write(dir_.string()), 0);
    const std::string pipl = ReadText(dir_ / "DvImport_res0.bin");
    EXPECT_EQ(std::vector<uint8_t>(pipl.begin(), pipl.end()),
              std::vector<uint8_t>(host::kDvImportPipl.begin(), host::kDvImportPipl.end()));
    const std::string impt = ReadText(dir_ / "DvImport_res1.bin");
    EXPECT_EQ(std::vector<uint8_t>(impt.begin(), impt.end()),
              std::vector<uint8_t>(host::kDvImportFileTypes.begin(), host::kDvImportFileTypes.end()));
}

TEST_F(ResourceScript, AFolderThatCannotBeWrittenFailsTheGenerator) {
    EXPECT_NE(Write((dir_ / "missing" / "deeper").string()), 0);
}

}  // namespace
