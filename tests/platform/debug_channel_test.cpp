// OutputDebugStringA's channel and the host's message box handler.
#include <dv_debug.h>
#include <dv_host_ui.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

class DebugChannelTest : public ::testing::Test {
protected:
    void TearDown() override {
        DvDebugChannelEnd();
        unsetenv("DV_DEBUG");
    }
};

TEST_F(DebugChannelTest, CapturesEverythingWrittenSinceBeginFromAnyThread) {
    OutputDebugStringA("before the capture\n");
    DvDebugChannelBegin();
    OutputDebugStringA("CVideoCorse ThreadCreate\n");
    std::thread other([] { OutputDebugStringA("Stop! "); });
    other.join();
    DvDebugPrintf("frame %d of %d\n", 3, 10);
    EXPECT_EQ(std::string(DvDebugChannelText()), "CVideoCorse ThreadCreate\nStop! frame 3 of 10\n");
}

TEST_F(DebugChannelTest, BeginDropsEarlierTextAndEndStopsCapturing) {
    DvDebugChannelBegin();
    OutputDebugStringA("old");
    DvDebugChannelBegin();
    OutputDebugStringA("new");
    EXPECT_EQ(std::string(DvDebugChannelText()), "new");
    DvDebugChannelEnd();
    OutputDebugStringA("lost");
    EXPECT_EQ(std::string(DvDebugChannelText()), "");
    OutputDebugStringA(nullptr);  // tolerated
}

TEST_F(DebugChannelTest, EchoesToStandardErrorOnlyWithDvDebugSet) {
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("quiet line\n");
    setenv("DV_DEBUG", "1", 1);
    OutputDebugStringA("\ncomp_CompilseDone! ");
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("quiet line"), std::string::npos);
    EXPECT_NE(printed.find("\ncomp_CompilseDone! "), std::string::npos);
}

struct SeenMessage {
    std::string text, caption;
    UINT type = 0;
    int calls = 0;
};

int RecordingHandler(HWND, const char* text, const char* caption, UINT type, void* context) {
    auto* seen = static_cast<SeenMessage*>(context);
    seen->text = text;
    seen->caption = caption;
    seen->type = type;
    ++seen->calls;
    return 7;
}

TEST(MessageBoxTest, TheHostsHandlerAnswersAndNullRestoresTheDefault) {
    SeenMessage seen;
    DvSetMessageBoxHandler(&RecordingHandler, &seen);
    EXPECT_EQ(MessageBoxA(nullptr, "Deck is not stopped", "DV Device", MB_OK | MB_ICONWARNING), 7);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "Deck is not stopped");
    EXPECT_EQ(seen.caption, "DV Device");
    EXPECT_EQ(seen.type, static_cast<UINT>(MB_OK | MB_ICONWARNING));

    DvSetMessageBoxHandler(nullptr, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Default text", "Default caption", MB_OK), IDOK);
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Default caption"), std::string::npos);
    EXPECT_NE(printed.find("Default text"), std::string::npos);
    EXPECT_EQ(seen.calls, 1);
}

}  // namespace
