// The simulated camcorder: transport modes, a tape position that moves with the deck clock as
// the mode says and stops at the tape's ends, the timecode reader, and a tape that keeps its
// place between runs. The deck clock is the test's own: time passes when the test says so.
#include <windows.h>
#include <dshow.h>
#include <dv_devices.h>
#include <edevdefs.h>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/com_ptr.h"
#include "tests/dvcam/device_staging.h"
#include "tests/support/com_registry.h"
#include "tests/support/temp_dir.h"

namespace {

// Ten tracks to a frame at 30000/1001 frames a second makes about 0.2997 tracks per millisecond,
// so 3000 ms of play covers about 899 tracks.
constexpr double kTracksPerMs = 10.0 * 30000.0 / 1001.0 / 1000.0;

// The members are built before SetUp runs and outlive the test body, so filters held in a test's
// locals are released while the registry, the tape's directory and the clock are still there.
class CamcorderTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without COM.
    void SetUp() override { ASSERT_TRUE(com_.Ready()); }

    // The first listed device's filter, bound as a controller binds it.
    ComPtr<IBaseFilter> Bind() {
        // ASSERT_ macros need a void function, so a failed bind is reported with EXPECT_ and a
        // null filter is returned.
        ComPtr<ICreateDevEnum> devices;
        CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                         devices.PutVoid());
        ComPtr<IEnumMoniker> monikers;
        ComPtr<IMoniker> moniker;
        ComPtr<IBaseFilter> filter;
        // An empty category answers S_FALSE, which is a success code, and gives no enumerator.
        // Comparing with S_OK keeps Next from being called through a null pointer.
        if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) == S_OK &&
            monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
            moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
        }
        EXPECT_TRUE(filter);
        return filter;
    }
    static ComPtr<IAMExtTransport> Transport(const ComPtr<IBaseFilter>& f) {
        return f.Query<IAMExtTransport>(IID_IAMExtTransport);
    }
    static HRESULT Read(const ComPtr<IBaseFilter>& f, DWORD flags, DWORD* value) {
        TIMECODE_SAMPLE sample = {};
        // The flag picks what is read, the absolute track number or the timecode, and both answers
        // come back in dwFrames. The sample starts zeroed and is copied out whatever the result,
        // so a caller has to look at the HRESULT first.
        sample.dwFlags = flags;
        const HRESULT hr = f.Query<IAMTimecodeReader>(IID_IAMTimecodeReader)->GetTimecode(&sample);
        *value = sample.timecode.dwFrames;
        return hr;
    }
    static DWORD Tracks(const ComPtr<IBaseFilter>& f) {
        DWORD tracks = 0;
        EXPECT_EQ(Read(f, ED_DEVCAP_ATN_READ, &tracks), S_OK);
        return tracks;
    }
    static LONG Mode(const ComPtr<IBaseFilter>& f) {
        LONG mode = 0;
        EXPECT_EQ(Transport(f)->get_Mode(&mode), S_OK);
        return mode;
    }
    // Runs the deck in `mode` while the clock moves on `ms` and checks that the tape moved
    // `speed` times play speed over that time; the counter drops fractions of a track.
    void ExpectMovesAt(const ComPtr<IBaseFilter>& f, LONG mode, int speed, int ms) {
        // Both readings are whole tracks with less than one track dropped from each, so their
        // difference is off by less than one. That is where the tolerance of 1.0 below comes from.
        const double from = Tracks(f);
        ASSERT_EQ(Transport(f)->put_Mode(mode), S_OK);
        // Exact equality holds because the deck clock stands still between the two readings, even
        // if the mode before this one was a moving one.
        EXPECT_EQ(Tracks(f), from) << "no time has passed yet";
        clock_.Advance(ms);
        const double to = Tracks(f);
        EXPECT_NEAR(to - from, speed * kTracksPerMs * ms, 1.0) << "mode " << mode;
        // This also shows that the run did not reach an end of the tape, where the deck would
        // report stop instead.
        EXPECT_EQ(Mode(f), mode);
    }

    dvtest::TempDir dir_;
    // Built from dir_.Path(), so dir_ must stay declared above it.
    dvtest::ScopedComRegistry com_{dir_.Path()};
    dvtest::ManualDeckClock clock_;
};

TEST_F(CamcorderTest, EveryTransportModeIsTakenAndReportedAndOthersAreRefused) {
    ComPtr<IBaseFilter> f = Bind();
    // Rewind is left out because at the head of the tape the deck answers it with stop. Stop comes
    // last so that the check after the refused mode has a known mode to find unchanged.
    const LONG modes[] = {ED_MODE_PLAY, ED_MODE_FREEZE, ED_MODE_RECORD, ED_MODE_RECORD_FREEZE,
                          ED_MODE_FF,   ED_MODE_STOP};
    for (LONG mode : modes) {
        EXPECT_EQ(Transport(f)->put_Mode(mode), S_OK);
        EXPECT_EQ(Mode(f), mode);
        // The general status query has to agree with get_Mode.
        LONG status = 0;
        EXPECT_EQ(Transport(f)->GetStatus(ED_MODE, &status), S_OK);
        EXPECT_EQ(status, mode);
    }
    EXPECT_EQ(Transport(f)->put_Mode(0x10D0 /* ED_MODE_STEP_FWD */), E_INVALIDARG);
    EXPECT_EQ(Mode(f), ED_MODE_STOP);
}

TEST_F(CamcorderTest, PlayAndRecordMoveAtPlaySpeedAndWindingTwentyTimesFaster) {
    ComPtr<IBaseFilter> f = Bind();
    ExpectMovesAt(f, ED_MODE_PLAY, 1, 3000);
    ExpectMovesAt(f, ED_MODE_RECORD, 1, 2000);
    ExpectMovesAt(f, ED_MODE_FF, 20, 1000);
    // The order of the runs matters: the three before this one leave the tape near track 7492, so
    // winding back about 2997 tracks stays clear of the head. Run first, the rewind would stop at
    // once.
    ExpectMovesAt(f, ED_MODE_REW, -20, 500);
    ExpectMovesAt(f, ED_MODE_FREEZE, 0, 1000);
    ExpectMovesAt(f, ED_MODE_RECORD_FREEZE, 0, 1000);
    ExpectMovesAt(f, ED_MODE_STOP, 0, 1000);
}

TEST_F(CamcorderTest, TheTapeStopsAtEitherEnd) {
    // Devices are staged before Bind, because binding is what picks up the tape length and the
    // cassette.
    dvtest::StagedDevice short_tape = dvtest::Camcorder("short");
    short_tape.tapeFrames = 3;
    dvtest::StageDevices({short_tape});
    ComPtr<IBaseFilter> f = Bind();
    // The call succeeds although the tape is already at track 0. The deck falls back to stop
    // without the clock having moved.
    ASSERT_EQ(Transport(f)->put_Mode(ED_MODE_REW), S_OK);
    EXPECT_EQ(Mode(f), ED_MODE_STOP) << "rewound at the head";
    EXPECT_EQ(Tracks(f), 0u);

    ASSERT_EQ(Transport(f)->put_Mode(ED_MODE_FF), S_OK);
    // A second of winding would cover about 5994 tracks, far beyond the 30 on this tape, so the
    // position has to be held at the end.
    clock_.Advance(1000);
    EXPECT_EQ(Mode(f), ED_MODE_STOP) << "wound to the end";
    EXPECT_EQ(Tracks(f), 30u) << "three frames, ten tracks each";

    ASSERT_EQ(Transport(f)->put_Mode(ED_MODE_PLAY), S_OK);
    EXPECT_EQ(Mode(f), ED_MODE_STOP) << "no tape left to play";
    EXPECT_EQ(Tracks(f), 30u);
}

TEST_F(CamcorderTest, WithoutACassetteNothingCanBeReadOrMoved) {
    dvtest::StagedDevice empty = dvtest::Camcorder("empty");
    empty.cassette = 0;
    dvtest::StageDevices({empty});
    ComPtr<IBaseFilter> f = Bind();
    DWORD value = 0;
    EXPECT_EQ(Read(f, ED_DEVCAP_ATN_READ, &value), HRESULT_FROM_WIN32(21));
    EXPECT_EQ(Transport(f)->put_Mode(ED_MODE_PLAY), HRESULT_FROM_WIN32(21));
    // Starts as nonzero so that OAFALSE can only come from the call. Asking about the cassette
    // works without one, while reading and moving fail with error 21.
    LONG present = 1;
    EXPECT_EQ(Transport(f)->GetStatus(ED_MEDIA_PRESENT, &present), S_OK);
    EXPECT_EQ(present, OAFALSE);
}

TEST_F(CamcorderTest, EveryFilterOfOneDeviceDrivesTheSameDeck) {
    ComPtr<IBaseFilter> first = Bind();
    ComPtr<IBaseFilter> second = Bind();
    // Two binds of the same device give two distinct objects, so what the checks below see in
    // common belongs to the deck behind them and not to a shared filter.
    ASSERT_FALSE(SameObject(first.Get(), second.Get()));
    ASSERT_EQ(Transport(first)->put_Mode(ED_MODE_PLAY), S_OK);
    EXPECT_EQ(Mode(second), ED_MODE_PLAY);
    ASSERT_EQ(Transport(second)->put_Mode(ED_MODE_STOP), S_OK);
    EXPECT_EQ(Mode(first), ED_MODE_STOP);
    EXPECT_EQ(Tracks(first), Tracks(second));
}

TEST_F(CamcorderTest, TheTapeKeepsItsPlaceWhenTheLastControllerGoes) {
    DWORD stoppedAt = 0;
    {
        // The inner scope releases the only filter, and with it the deck, before the file is read
        // and the device is bound again.
        ComPtr<IBaseFilter> f = Bind();
        ExpectMovesAt(f, ED_MODE_FF, 20, 100);
        ASSERT_EQ(Transport(f)->put_Mode(ED_MODE_STOP), S_OK);
        stoppedAt = Tracks(f);
        ASSERT_GT(stoppedAt, 0u);
    }
    // The name is built as StageTape builds it, "dvcam-" and then the instance, which is "dvcam"
    // for the device listed when nothing is staged.
    std::ifstream saved(dir_.File("dvcam-dvcam.deck"));
    ASSERT_TRUE(saved) << "the tape file is beside the registry";
    ComPtr<IBaseFilter> again = Bind();
    EXPECT_EQ(Tracks(again), stoppedAt);
    EXPECT_EQ(Mode(again), ED_MODE_STOP);
}

TEST_F(CamcorderTest, ADeckSavedWhilePlayingHasMovedOnWhenLoaded) {
    {
        // The stamp is wall time in milliseconds, two seconds back. The test's deck clock never
        // moves here, so the distance covered has to come from the time between saving and
        // loading.
        std::ofstream out(dir_.File("dvcam-dvcam.deck"));
        out << "track 100\nmode " << ED_MODE_PLAY << "\nsaved "
            << (static_cast<long long>(std::time(nullptr)) - 2) * 1000 << "\n";
    }
    ComPtr<IBaseFilter> f = Bind();
    EXPECT_EQ(Mode(f), ED_MODE_PLAY);
    // Two seconds of play would put the tape near track 699. Only 399 is asked for, and as a lower
    // bound, since real time goes on while the test runs.
    EXPECT_GE(Tracks(f), DWORD(100 + 1000 * kTracksPerMs)) << "at least a second on";
}

// The tape file is the user's: whatever it holds, the deck comes up somewhere on the tape in
// a mode it has, and the next save makes the file whole again.
TEST_F(CamcorderTest, ATapeFileThatMakesNoSenseLeavesTheDeckOnTheTape) {
    const std::string inAnHour = std::to_string((static_cast<long long>(std::time(nullptr)) + 3600) * 1000);
    // Each case gives the file's text and the track and mode expected after loading. The far track
    // is held at 1078920, which is 107892 frames or six times the ten-minute count of 17982, so
    // this tape lasts an hour. An unknown mode costs only the mode and track 70 is kept. A stamp
    // in the future counts as no time passed, so the tape is still at 90 and winding.
    struct Case {
        const char* what;
        std::string text;
        DWORD tracks;
        LONG mode;
    } cases[] = {
        {"empty", "", 0, ED_MODE_STOP},
        {"no track", "mode 1\nsaved 0\n", 0, ED_MODE_STOP},
        {"a track that is no number", "track many\n", 0, ED_MODE_STOP},
        {"a negative track", "track -50\n", 0, ED_MODE_STOP},
        {"past the tape's end", "track 1e300\n", 1078920, ED_MODE_STOP},
        {"an unknown mode", "track 70\nmode 12345\n", 70, ED_MODE_STOP},
        {"saved in the future", "track 90\nmode " + std::to_string(ED_MODE_FF) + "\nsaved " + inAnHour + "\n",
         90, ED_MODE_FF},
        {"binary", std::string("\0\xff\x01track", 9), 0, ED_MODE_STOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Binary mode writes the bytes as they are. The file is closed at the end of this
            // scope, before the deck loads it.
            std::ofstream out(dir_.File("dvcam-dvcam.deck"), std::ios::binary | std::ios::trunc);
            out << c.text;
        }
        {
            // Releasing the filter at the end of this scope makes the deck save, so the file can
            // be checked below and the next case starts from its own text.
            ComPtr<IBaseFilter> f = Bind();
            ASSERT_TRUE(f);
            EXPECT_EQ(Tracks(f), c.tracks);
            EXPECT_EQ(Mode(f), c.mode);
        }
        std::ifstream saved(dir_.File("dvcam-dvcam.deck"));
        std::string first;
        std::getline(saved, first);
        // A backward search from position 0 can match only at the very start, so this asks whether
        // the line begins with "track ".
        EXPECT_EQ(first.rfind("track ", 0), 0u) << "saved whole: " << first;
    }
}

TEST_F(CamcorderTest, TheTimecodeReaderAnswersTrackNumbersAndDropFrameTimecode) {
    // The frame is the track number divided by ten with the rest dropped, so track 25 is frame 2.
    // Drop-frame counting skips labels 00 and 01 at each minute but the tenth: frame 1800 reads
    // 00:01:00;02, and ten minutes hold 10 * 1800 - 9 * 2 = 17982 frames.
    struct Case {
        double tracks;
        DWORD atn;
        DWORD timecode;  // BCD hh:mm:ss:ff
    } cases[] = {
        {0, 0, 0x00000000},          {25, 25, 0x00000002},
        {290, 290, 0x00000029},      {18000, 18000, 0x00010002},  // frame 1800: 00:01:00;02
        {179820, 179820, 0x00100000},                            // frame 17982: ten minutes
    };
    for (const Case& c : cases) {
        // The tape is staged in stop mode before the bind, so both readings below see the same
        // position.
        dvtest::StageTape(dir_, "dvcam", c.tracks);
        ComPtr<IBaseFilter> f = Bind();
        DWORD value = 0;
        EXPECT_EQ(Read(f, ED_DEVCAP_ATN_READ, &value), S_OK);
        EXPECT_EQ(value, c.atn);
        EXPECT_EQ(Read(f, ED_DEVCAP_TIMECODE_READ, &value), S_OK);
        EXPECT_EQ(value, c.timecode) << "tracks " << c.tracks;
        // With neither kind of reading asked for, the call is refused.
        EXPECT_EQ(Read(f, 0, &value), E_INVALIDARG);
    }
}

TEST_F(CamcorderTest, AFilterMadeWithoutItsDeviceDrivesNoDeck) {
    ComPtr<IAMExtTransport> transport;
    // Creating the class directly goes round the moniker, so the filter never learns which device
    // it stands for. Creation itself still succeeds and the failure shows only when the deck is
    // used.
    ASSERT_EQ(CoCreateInstance(CLSID_DvSimulatedCamcorder, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IAMExtTransport, transport.PutVoid()),
              S_OK);
    EXPECT_EQ(transport->put_Mode(ED_MODE_PLAY), VFW_E_NOT_CONNECTED);
}

// Another process's command lands in the file between two of this deck's looks: the deck
// takes it up, and its own next change is made on that tape rather than on its older view.
TEST_F(CamcorderTest, ACommandFromAnotherProcessIsTakenUpAndKept) {
    ComPtr<IBaseFilter> f = Bind();
    ASSERT_EQ(Transport(f)->put_Mode(ED_MODE_PLAY), S_OK);
    clock_.Advance(1000);
    {
        std::ofstream out(dir_.File("dvcam-dvcam.deck"), std::ios::trunc);
        out << "track 5000.000\nmode " << ED_MODE_STOP << "\nsaved "
            << static_cast<long long>(std::time(nullptr)) * 1000 << "\n";
    }
    EXPECT_EQ(Mode(f), ED_MODE_STOP);
    EXPECT_EQ(Tracks(f), 5000u);
    f.Reset();  // the last controller goes: the tape is kept where the other process left it
    std::ifstream saved(dir_.File("dvcam-dvcam.deck"));
    std::string first;
    std::getline(saved, first);
    EXPECT_EQ(first, "track 5000.000");
}

// The deck's file name is the user's: a link is followed and written through; anything but a
// regular file or a new name is refused in words, unopened (a FIFO would hang the reader), and
// the deck runs without keeping its place.
struct DeckFileKind {
    const char* label;
    std::function<void(const std::string& deck, const std::string& folder)> make;
    const char* refusal;  // null: the deck keeps its place through the name
};

class CamcorderDeckFileTest : public CamcorderTest, public ::testing::WithParamInterface<DeckFileKind> {};

TEST_P(CamcorderDeckFileTest, IsFollowedOrRefusedInWords) {
    const std::string deck = dir_.File("dvcam-dvcam.deck");
    GetParam().make(deck, dir_.Path());
    ::testing::internal::CaptureStderr();
    {
        ComPtr<IBaseFilter> f = Bind();
        ASSERT_TRUE(f);
        EXPECT_EQ(Tracks(f), 0u);
        ExpectMovesAt(f, ED_MODE_FF, 20, 100);
        ASSERT_EQ(Transport(f)->put_Mode(ED_MODE_STOP), S_OK);
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    struct stat info;
    if (GetParam().refusal) {
        EXPECT_NE(printed.find("deck state file " + deck + " is refused: " + GetParam().refusal), std::string::npos)
            << printed;
        ASSERT_EQ(lstat(deck.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode)) << "left as it was";
    } else {
        EXPECT_EQ(printed, "");
        ASSERT_EQ(lstat(deck.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
        std::ifstream saved(dir_.File("tapes/deck"));
        std::string first;
        std::getline(saved, first);
        EXPECT_EQ(first.rfind("track ", 0), 0u) << first;
        EXPECT_NE(first, "track 0.000");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CamcorderDeckFileTest,
    ::testing::Values(
        DeckFileKind{"Fifo", [](const std::string& deck, const std::string&) { ASSERT_EQ(mkfifo(deck.c_str(), 0644), 0); },
                     "it is a FIFO (named pipe)"},
        DeckFileKind{"Folder", [](const std::string& deck, const std::string&) { ASSERT_EQ(mkdir(deck.c_str(), 0755), 0); },
                     "it is a folder"},
        DeckFileKind{"LinkToANewName",
                     [](const std::string& deck, const std::string& folder) {
                         ASSERT_EQ(mkdir((folder + "/tapes").c_str(), 0755), 0);
                         ASSERT_EQ(symlink("tapes/deck", deck.c_str()), 0);
                     },
                     nullptr}),
    [](const ::testing::TestParamInfo<DeckFileKind>& info) { return std::string(info.param.label); });

}  // namespace
