// DeviceExecute's requests: features, status with and without a camera, the transport message
// table and export to tape.
#include <windows.h>
#include <dshow.h>
#include <edevdefs.h>

#include <cstring>
#include <optional>

#include "common/com_ptr.h"
#include "tests/device/fake_device_host.h"
#include "tests/device/staged_answers.h"
#include "tests/dvcam/device_staging.h"

namespace {

using DeviceRequestTest = DeviceTest;

// The state block exists in each test body, but no camera is connected, because start-up runs here
// and connect does not.
class StartedDeviceTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use
        // host_.State() without checking it for null.
        ASSERT_EQ(Call(host::dsStartup), 0);
    }
};

TEST_F(StartedDeviceTest, RequestsWithoutAnActionAnswerZeroAndChangeNothing) {
    // A mode other than the 0 left by start-up makes a request that clears the block show up in
    // the comparison below.
    host_.State()->currentMode = 4;
    host::DeviceRecord record;
    DeviceState state;
    for (int16_t request : {int16_t(3), int16_t(4), int16_t(5), int16_t(6), int16_t(7), int16_t(8), int16_t(9),
                            int16_t(11), int16_t(-1), int16_t(200), int16_t(-32768)}) {
        host_.Record().requestKind = request;
        // The copies are taken after requestKind is written, so any difference comes from the call
        // itself. memcpy also carries padding bytes, which memcmp compares and a plain assignment
        // need not copy.
        std::memcpy(&record, &host_.Record(), sizeof record);
        std::memcpy(&state, host_.State(), sizeof state);
        EXPECT_EQ(Call(host::dsExecute), 0) << request;
        EXPECT_EQ(std::memcmp(&record, &host_.Record(), sizeof record), 0) << request;
        EXPECT_EQ(std::memcmp(&state, host_.State(), sizeof state), 0) << request;
    }
    // Checked once after the loop, so one stray message from any of the eleven requests fails the
    // test.
    EXPECT_TRUE(TakePosted().empty());
    EXPECT_TRUE(host_.boxes.empty());
}

// The request table, with no camera connected: which fields each request writes, the mode the
// block holds after it and the message it posts. The record starts with a commanded mode of 1
// and a position the status request must leave alone.
TEST_F(StartedDeviceTest, EveryRequestDoesWhatTheTableSays) {
    struct Case {
        int16_t request;
        bool writesFeatures;
        bool writesStatus;  // transportMode from currentMode, format 0, rate 30
        int16_t modeAfter;
        UINT message;  // 0: none
        bool toHostWindow;
    } cases[] = {
        {0, true, false, 0, 0, false},     {1, false, true, 0, 0, false},
        {2, false, false, 1, 1125, false}, {10, false, false, 0, 1224, true},
        {3, false, false, 0, 0, false},    {9, false, false, 0, 0, false},
        {11, false, false, 0, 0, false},   {-1, false, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Reset for each row, since request 2 leaves mode 1 behind and request 10 would then
        // answer with the warning box instead of message 1224.
        host_.State()->currentMode = 0;
        host::DeviceRecord& record = host_.Record();
        record.requestKind = c.request;
        // This field is read by one request and written by another. Request 2 takes the 1 from
        // here into the block and posts 1125, while request 1 must replace it with the block's
        // mode, 0.
        record.transportMode = 1;
        record.positionFrames = 555;
        // 9 is neither the format 0 nor the rate 30 that a status request writes, so a written
        // field can be told from an untouched one.
        record.positionFormat = 9;
        record.positionRate = 9;
        record.featureFlags = 0;
        host::DeviceRecord expected;
        // Expected starts as the record exactly as sent, and only the fields the row names are
        // altered. Everything else, the position 555 included, must come back byte for byte.
        std::memcpy(&expected, &record, sizeof expected);
        if (c.writesFeatures) expected.featureFlags = 0x181100;
        if (c.writesStatus) {
            expected.transportMode = 0;
            expected.positionFormat = 0;
            expected.positionRate = 30;
        }

        EXPECT_EQ(Call(host::dsExecute), 0);
        EXPECT_EQ(std::memcmp(&expected, &record, sizeof expected), 0);
        EXPECT_EQ(host_.State()->currentMode, c.modeAfter);
        // A set drops repeats, so this checks who was reached and not how often; the change-mode
        // test below covers the once-each rule.
        std::set<HWND> reached;
        for (const PostedMessage& m : TakePosted()) {
            EXPECT_EQ(m.message, c.message);
            reached.insert(m.window);
        }
        // A mode change goes to the windows under the active frame, an export to those under the
        // host window. For a row with message 0 the set must be empty.
        const std::set<HWND> recipients = c.toHostWindow ? windows_.HostDescendants() : windows_.FrameDescendants();
        EXPECT_EQ(reached, c.message ? recipients : std::set<HWND>{});
        EXPECT_TRUE(host_.boxes.empty());
    }
}

TEST_F(StartedDeviceTest, ReportFeaturesAnswersTheFixedFeatureWord) {
    EXPECT_EQ(Execute(host::drReportFeatures), 0);
    EXPECT_EQ(host_.Record().featureFlags, 0x181100);
}

// Every mode: its message (or none) to every descendant of the active window, once each, with
// both parameters 0, and the mode the block holds afterwards.
TEST_F(StartedDeviceTest, ChangeModePostsTheTableMessageToEveryDescendantOfTheActiveWindow) {
    // 99 is not a mode in the table, so a block still holding it was not written.
    constexpr int16_t kUnchanged = 99;
    // Having no message and refusing the mode are separate outcomes: mode 7 posts nothing yet is
    // stored, while mode 2 posts nothing and leaves the 99 in place.
    struct Case {
        int16_t mode;
        UINT message;  // 0: none
        int16_t modeAfter;
    } cases[] = {
        {0, 1124, 0},  {1, 1125, 1},   {4, 1126, 4},           {5, 1130, 5},
        {6, 1129, 6},  {7, 0, 7},      {9, 1127, 9},           {10, 1128, 10},
        {2, 0, kUnchanged}, {3, 0, kUnchanged}, {8, 0, kUnchanged}, {11, 0, kUnchanged},
        {-1, 0, kUnchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        host_.State()->currentMode = kUnchanged;
        EXPECT_EQ(Execute(host::drChangeMode, c.mode), 0);
        EXPECT_EQ(host_.State()->currentMode, c.modeAfter);
        const std::vector<PostedMessage> posted = TakePosted();
        std::set<HWND> reached;
        for (const PostedMessage& m : posted) {
            EXPECT_EQ(m.message, c.message);
            EXPECT_EQ(m.wParam, WPARAM(0));
            EXPECT_EQ(m.lParam, LPARAM(0));
            EXPECT_TRUE(reached.insert(m.window).second) << "posted twice to one window";
        }
        // Comparing whole sets catches both a descendant that was missed and a window outside the
        // frame that was reached.
        EXPECT_EQ(reached, c.message ? windows_.FrameDescendants() : std::set<HWND>{});
    }
}

TEST_F(StartedDeviceTest, WithNoActiveWindowNothingIsPostedAndTheModeIsTaken) {
    // EnumChildWindows given a null parent lists the top-level windows, which is the outcome the
    // second check rules out. The mode must still be stored, as it does not depend on anyone
    // receiving the message.
    SetActiveWindow(nullptr);
    EXPECT_EQ(Execute(host::drChangeMode, 1), 0);
    EXPECT_TRUE(TakePosted().empty()) << "not to every top-level window either";
    EXPECT_EQ(host_.State()->currentMode, 1);
}

TEST_F(StartedDeviceTest, ExportToTapeWhileStoppedPostsToTheHostWindowsDescendants) {
    // Mode 0 is reached in two ways: as the value start-up leaves, and as a commanded stop after
    // mode 1.
    for (const char* when : {"right after start-up", "after stop"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "after stop") {
            Execute(host::drChangeMode, 1);
            Execute(host::drChangeMode, 0);
            // Discards the 1125 and 1124 posted by the two mode changes, which would otherwise
            // fail the check for 1224 below.
            TakePosted();
        }
        EXPECT_EQ(Execute(host::drExportToTape), 0);
        std::set<HWND> reached;
        for (const PostedMessage& m : TakePosted()) {
            EXPECT_EQ(m.message, UINT(1224));
            EXPECT_EQ(m.wParam, WPARAM(0));
            EXPECT_EQ(m.lParam, LPARAM(0));
            reached.insert(m.window);
        }
        EXPECT_EQ(reached, windows_.HostDescendants());
        EXPECT_TRUE(host_.boxes.empty());
        EXPECT_EQ(host_.State()->currentMode, 0);
    }
}

TEST_F(StartedDeviceTest, ExportToTapeWhileNotStoppedWarnsAndPostsNothing) {
    // Mode 7 posts no message and still counts as not stopped, so the decision follows the mode in
    // the block and not what was sent to the windows.
    for (int16_t mode : {int16_t(7), int16_t(1), int16_t(10)}) {
        SCOPED_TRACE(mode);
        // Each pass expects exactly one box, so the one from the previous mode has to go first.
        host_.boxes.clear();
        Execute(host::drChangeMode, mode);
        TakePosted();
        EXPECT_EQ(Execute(host::drExportToTape), 0);
        EXPECT_TRUE(TakePosted().empty());
        ASSERT_EQ(host_.boxes.size(), 1u);
        EXPECT_EQ(host_.boxes[0].owner, nullptr);
        EXPECT_EQ(host_.boxes[0].text, "You should stop DVCAM when export to tape.");
        EXPECT_EQ(host_.boxes[0].caption, "Device Control Plug-in");
        EXPECT_EQ(host_.boxes[0].style, UINT(MB_OK));
        EXPECT_EQ(host_.State()->currentMode, mode);
    }
}

TEST_F(StartedDeviceTest, ExportToTapeWithNoHostWindowPostsNothing) {
    // The block is still at mode 0, so the request gets past the warning and the missing window
    // alone decides the outcome; the empty box list confirms it.
    host_.hostWindowAnswer = nullptr;
    EXPECT_EQ(Execute(host::drExportToTape), 0);
    EXPECT_TRUE(TakePosted().empty());
    EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(StartedDeviceTest, ReportStatusWithoutACameraReportsTheModeAndLeavesThePosition) {
    Execute(host::drChangeMode, 7);
    // The two 9s must be overwritten with 0 and 30, while 12345 must survive because there is no
    // deck to read a position from.
    host_.Record().positionFrames = 12345;
    host_.Record().positionFormat = 9;
    host_.Record().positionRate = 9;
    EXPECT_EQ(Execute(host::drReportStatus), 0);
    EXPECT_EQ(host_.Record().transportMode, 7);
    EXPECT_EQ(host_.Record().positionFormat, 0);
    EXPECT_EQ(host_.Record().positionRate, 30);
    EXPECT_EQ(host_.Record().positionFrames, 12345);
    EXPECT_EQ(host_.State()->lastFrame, 0u);
}

// The deck's track number, ten tracks a frame, divided as an unsigned number.
TEST_F(DeviceRequestTest, ReportStatusReadsTheTrackNumberAsFrames) {
    // 25 tracks give 2 frames, the remainder being dropped. 2147483658 lies above the largest
    // signed 32-bit value: read as signed it would be -2147483638 and give -214748363, while
    // unsigned division gives 214748365. That row's tape is the longest whose track count,
    // 4294967290, still fits 32 bits.
    struct Case {
        double tracks;
        DWORD tapeFrames;
        int32_t frames;
    } cases[] = {
        {0, 107892, 0},
        {25, 107892, 2},
        {2147483658.0, 429496729, 214748365},  // top bit set: still a positive position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracks);
        // Each row has its own directory, so no tape position carries over. The directory is
        // declared first and so is destroyed after the registry that uses it.
        dvtest::TempDir dir;
        dvtest::ScopedRegistry registry(dir.Path());
        dvtest::StagedDevice deck = dvtest::Camcorder("deck");
        deck.tapeFrames = c.tapeFrames;
        dvtest::StageDevices({deck});
        dvtest::StageTape(dir, "deck", c.tracks);
        ASSERT_EQ(Call(host::dsStartup), 0);
        ASSERT_EQ(Call(host::dsConnect), 0);
        // -7 is no row's answer, so even the row expecting 0 proves that the field was written.
        host_.Record().positionFrames = -7;
        EXPECT_EQ(Execute(host::drReportStatus), 0);
        EXPECT_EQ(host_.Record().positionFrames, c.frames);
        EXPECT_EQ(host_.State()->lastFrame, uint32_t(c.frames));
        EXPECT_EQ(Call(host::dsShutdown), 0);
    }
}

// The plug-in only posts: its play leaves the deck where it is until a window moves it, and
// the position it reports is then the deck's, frame for frame, as the deck clock moves on.
TEST_F(DeviceRequestTest, TheReportedPositionIsTheDecksAndOnlyAWindowMovesIt) {
    // Deck time moves only through Advance, which makes the exact frame counts below possible.
    dvtest::ManualDeckClock clock;
    ASSERT_EQ(Call(host::dsStartup), 0);
    ASSERT_EQ(Call(host::dsConnect), 0);
    // The request refreshes the whole status, so the transportMode check further down relies on
    // this call having just run.
    auto position = [&] {
        Execute(host::drReportStatus);
        return host_.Record().positionFrames;
    };
    EXPECT_EQ(Execute(host::drChangeMode, 1), 0);
    EXPECT_EQ(TakePosted().size(), windows_.FrameDescendants().size());
    clock.Advance(10000);
    EXPECT_EQ(position(), 0) << "no window acted on the message";
    EXPECT_EQ(host_.Record().transportMode, 1) << "the mode last commanded all the same";

    ComPtr<IAMExtTransport> deck;
    ASSERT_EQ(host_.State()->cameraFilter->QueryInterface(IID_IAMExtTransport, deck.PutVoid()), S_OK);
    ASSERT_EQ(deck->put_Mode(ED_MODE_PLAY), S_OK);  // what the host's window does with it
    clock.Advance(10000);
    // 10 s at 30000/1001 frames a second is 299.7 frames, or 2997 whole tracks, and 2997 / 10
    // gives 299.
    EXPECT_EQ(position(), 299) << "ten seconds at 29.97 frames a second";
    ASSERT_EQ(deck->put_Mode(ED_MODE_FF), S_OK);
    clock.Advance(1000);
    // One second at twenty times speed adds 5994 tracks, and 8991 / 10 gives 899. Adding whole
    // frames instead, 299 + 599, would give 898, so the sum has to be kept in tracks.
    EXPECT_EQ(position(), 899) << "twenty times play speed: 2997 + 5994 tracks";
    ASSERT_EQ(deck->put_Mode(ED_MODE_STOP), S_OK);
    clock.Advance(5000);
    EXPECT_EQ(position(), 899) << "stopped";
    // Drops the test's own reference, so that shutdown is not left with an outside holder of the
    // camera object.
    deck.Reset();
    EXPECT_EQ(Call(host::dsShutdown), 0);
}

TEST_F(DeviceRequestTest, AFailedPositionReadKeepsTheLastPosition) {
    dvtest::StagedDevice empty = dvtest::Camcorder("empty");
    // Without a cassette the connection still succeeds and only the position read fails.
    empty.cassette = 0;
    dvtest::StageDevices({empty});
    ASSERT_EQ(Call(host::dsStartup), 0);
    ASSERT_EQ(Call(host::dsConnect), 0);
    // A nonzero value in both places shows that a failed read neither clears the position nor
    // replaces it. The mode and rate are still reported.
    host_.State()->lastFrame = 77;
    host_.Record().positionFrames = 77;
    Execute(host::drChangeMode, 4);
    EXPECT_EQ(Execute(host::drReportStatus), 0);
    EXPECT_EQ(host_.Record().positionFrames, 77);
    EXPECT_EQ(host_.State()->lastFrame, 77u);
    EXPECT_EQ(host_.Record().transportMode, 4);
    EXPECT_EQ(host_.Record().positionRate, 30);
}

// A success code other than S_OK is no position: the reader's S_FALSE, with track 0 filled in,
// keeps the last position.
TEST_F(DeviceRequestTest, OnlySOkFromTheTimecodeReaderIsAPosition) {
    ASSERT_EQ(Call(host::dsStartup), 0);
    ASSERT_EQ(Call(host::dsConnect), 0);
    DeviceState* state = host_.State();
    ASSERT_NE(state->timecodeReader, nullptr);
    state->timecodeReader->Release();
    state->timecodeReader = devicetest::StagedTimecodeReader(S_FALSE, 0);
    state->lastFrame = 77;
    host_.Record().positionFrames = 77;
    EXPECT_EQ(Execute(host::drReportStatus), 0);
    EXPECT_EQ(host_.Record().positionFrames, 77);
    EXPECT_EQ(state->lastFrame, 77u);

    // The same reader answering S_OK is read.
    state->timecodeReader->Release();
    state->timecodeReader = devicetest::StagedTimecodeReader(S_OK, 250);
    EXPECT_EQ(Execute(host::drReportStatus), 0);
    EXPECT_EQ(host_.Record().positionFrames, 25);
    EXPECT_EQ(Call(host::dsShutdown), 0);
}

}  // namespace
