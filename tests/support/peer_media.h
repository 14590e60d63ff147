// The peers' tools (ffmpeg, ffprobe, dvgrab) and the files they make for the tests. Without a
// tool a test stops: skipped on a developer's machine, failed under CI (the CI variable set),
// where a missing tool must not pass for a green run.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace dvtest {

// True under CI: every peer tool must be there.
bool PeerToolsRequired();

// Where the peers' files are, made or not: listing tests makes no file.
const std::string& PeerMediaLocation();
// The folder of the peers' files, made by tests/support/make_peer_media.sh (the names are
// listed there); empty when a tool is missing or a recipe failed, with PeerMediaProblem() saying
// which.
const std::string& PeerMediaFolder();
const std::string& PeerMediaProblem();

}  // namespace dvtest

namespace dvtest {

// Records `why` as the test's skip, or under CI as its fatal failure.
inline void ReportMissingPeerTool(const std::string& why, const char* file, int line) {
    const std::string message =
        PeerToolsRequired() ? why + " (CI is set: every peer tool must be on PATH)" : why;
    ::testing::internal::AssertHelper(PeerToolsRequired() ? ::testing::TestPartResult::kFatalFailure
                                                          : ::testing::TestPartResult::kSkip,
                                      file, line, message.c_str()) = ::testing::Message();
}

}  // namespace dvtest

// Stops the test (a void function: the body, SetUp) for a missing peer tool.
#define DV_NEEDS_PEER_TOOL(why) return ::dvtest::ReportMissingPeerTool((why), __FILE__, __LINE__)
