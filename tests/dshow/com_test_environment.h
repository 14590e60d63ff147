// Per-test COM apartment and registry (support/com_registry.h): each test initialises COM on
// its thread and gets a registry file of its own in a fresh temporary folder, removed afterwards.
#pragma once

#include "common/com_ptr.h"
#include "tests/support/com_registry.h"
#include "tests/support/temp_dir.h"

#include <dshow.h>
#include <dv_registry.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace dshowtest {

class ComTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        // A bare registry: the mapper tests count every entry.
        com_ = std::make_unique<dvtest::ScopedComRegistry>(folder_.Path(), COINIT_MULTITHREADED,
                                                           dvtest::PlatformSetUp::kNone);
        ASSERT_TRUE(com_->Ready());
    }
    void TearDown() override { com_.reset(); }

    template <typename T>
    static ComPtr<T> CreateInstance(REFCLSID clsid, REFIID iid) {
        ComPtr<T> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.PutVoid()), S_OK);
        return object;
    }

    dvtest::TempDir folder_;
    std::unique_ptr<dvtest::ScopedComRegistry> com_;
};

}  // namespace dshowtest
