// Per-test COM apartment and registry: each test initialises COM on its thread and gets a
// registry file of its own in a fresh temporary folder (DV_REGISTRY), removed afterwards.
#pragma once

#include "dshow/com_ref.h"

#include <dshow.h>
#include <dv_registry.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace dshowtest {

class ComTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "dvshow-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder_ = pattern;
        setenv("DV_REGISTRY", (folder_ / "registry").c_str(), 1);
        DvRegistryReset();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        DvRegistryReset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    template <typename T>
    static dvshow::ComRef<T> CreateInstance(REFCLSID clsid, REFIID iid) {
        dvshow::ComRef<T> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.ReceiveVoid()), S_OK);
        return object;
    }

    std::filesystem::path folder_;
};

}  // namespace dshowtest
