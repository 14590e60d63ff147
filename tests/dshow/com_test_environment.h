// Per-test COM apartment and registry: each test initialises COM on its thread and gets a
// registry file of its own in a fresh temporary folder (DV_REGISTRY), removed afterwards.
#pragma once

#include "common/com_ptr.h"
#include "support/temp_dir.h"

#include <dshow.h>
#include <dv_registry.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace dshowtest {

class ComTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        setenv("DV_REGISTRY", folder_.File("registry").c_str(), 1);
        DvRegistryReset();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        DvRegistryReset();
    }

    template <typename T>
    static ComPtr<T> CreateInstance(REFCLSID clsid, REFIID iid) {
        ComPtr<T> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.PutVoid()), S_OK);
        return object;
    }

    dvtest::TempDir folder_;
};

}  // namespace dshowtest
