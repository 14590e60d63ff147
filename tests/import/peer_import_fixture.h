// The importer loaded as the host loads it and started, for a test on the peers' files, and
// shut down after the test. Without the peers' tools the test stops as
// tests/support/peer_media.h says. `Base` is ::testing::Test or a TestWithParam.
#pragma once

#include <gtest/gtest.h>

#include "tests/import/loaded_importer.h"
#include "tests/import/peer_files.h"

namespace importtest {

template <class Base = ::testing::Test>
class PeerFilesImport : public Base {
protected:
    void SetUp() override {
        DV_NEEDS_PEER_FILES();
        ASSERT_TRUE(importer_.Ok());
        ASSERT_EQ(importer_.Startup(), 0);
    }
    void TearDown() override {
        if (importer_.Ok()) importer_.Shutdown();
    }
    // True when SetUp stopped the test: a deriving fixture's SetUp goes no further.
    bool Stopped() const { return ::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure(); }

    LoadedImporter importer_;
};

}  // namespace importtest
