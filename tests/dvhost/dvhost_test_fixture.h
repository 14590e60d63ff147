// The dvhost tests' fixture: a scratch folder with its own registry, a runner for the binary,
// and JSON reading of what it printed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dvhost/dvhost_runner.h"
#include "tests/dvhost/json_reader.h"
#include "tests/compile/export_test_env.h"

class DvhostTest : public ::testing::Test {
protected:
    DvhostTest() : runner_(dir_.Path()) {}

    DvhostRun Run(const std::vector<std::string>& args) { return runner_.Run(args); }
    // Runs a command that prints JSON; fails the test when the output is not JSON.
    JsonNode RunJson(const std::vector<std::string>& args, DvhostRun* run) {
        *run = Run(args);
        JsonNode json;
        EXPECT_TRUE(ParseJson(run->out, &json)) << "not JSON:\n" << run->out << "\nstderr:\n" << run->err;
        return json;
    }
    void RegisterFeed() {
        const DvhostRun r = Run({"register", DV_TEST_PLUGIN_DIR "/DvFeed.ax"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    exporttest::ScratchDir dir_;
    DvhostRunner runner_;
};
