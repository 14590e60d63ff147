// xDevice's selectors: start-up, connect, shutdown and the selectors that do nothing, and a
// record whose state block is missing.
#include <windows.h>
#include <dshow.h>
#include <dv_devices.h>

#include <cstring>
#include <thread>

#include "common/com_ptr.h"
#include "device/camera_search.h"
#include "tests/device/fake_device_host.h"
#include "tests/dvcam/device_staging.h"

namespace {

// A byte copy of the record and its block. The interface pointers inside are copied without taking
// references, so they serve for comparison only and must not be called through.
struct Snapshot {
    host::DeviceRecord record;
    DeviceState state;
};

// Start-up must have run, because the block is copied without a null check.
Snapshot Take(FakeDeviceHost& host) {
    Snapshot s;
    std::memcpy(&s.record, &host.Record(), sizeof s.record);
    std::memcpy(&s.state, host.State(), sizeof s.state);
    return s;
}

// Comparing bytes catches a change in any field, including an interface pointer replaced by
// another one.
bool Same(const Snapshot& a, const Snapshot& b) {
    return std::memcmp(&a.record, &b.record, sizeof a.record) == 0 &&
           std::memcmp(&a.state, &b.state, sizeof a.state) == 0;
}

// Connect keeps either all five interfaces or none, and this is the test for none.
bool AllInterfacesNull(const DeviceState* s) {
    return !s->captureBuilder && !s->filterGraph && !s->cameraFilter && !s->externalDevice && !s->timecodeReader;
}

// What creating an object on the calling thread answers: S_OK while COM is open there.
HRESULT CanCreateObjects() {
    // The probe graph is released on return, so asking leaves no object behind. With COM closed on
    // the thread the answer is CO_E_NOTINITIALIZED.
    ComPtr<IGraphBuilder> graph;
    return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid());
}

// Call is made public because the thread routine further down calls it through a
// DeviceSelectorTest pointer, and C++ does not let a derived test class reach a protected member
// through a pointer to its base.
class DeviceSelectorTest : public DeviceTest {
public:
    using DeviceTest::Call;
};

// The selector table: each selector's answer in the state the host calls it in.
TEST_F(DeviceSelectorTest, EverySelectorAnswersAsTheTableSays) {
    // The state prepared before the selector is called. Selector 4 appears under two of these and
    // answers 0 or -1 depending on whether a camera is staged; selector 0 likewise depends on host
    // memory.
    enum class Before { kNothing, kNoHostMemory, kStarted, kStartedWithoutCamera };
    struct Case {
        int16_t selector;
        Before before;
        int16_t result;
    } cases[] = {
        {0, Before::kNothing, 0},      {0, Before::kNoHostMemory, -1},
        {1, Before::kStarted, 0},      {2, Before::kStarted, 0},
        {3, Before::kStarted, 0},      {4, Before::kStarted, 0},
        {4, Before::kStartedWithoutCamera, -1},
        {5, Before::kStarted, 0},      {-1, Before::kStarted, 0},
        {32767, Before::kStarted, 0},  {-32768, Before::kStarted, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector << ", case " << int(c.before));
        dvtest::TempDir dir;
        dvtest::ScopedRegistry registry(dir.Path());
        // Stages an empty device list in place of the registry's default, under which the other
        // selector 4 row expects a camera to be found.
        if (c.before == Before::kStartedWithoutCamera) dvtest::StageDevices({});
        host_.refuseMemory = c.before == Before::kNoHostMemory;
        if (c.before == Before::kStarted || c.before == Before::kStartedWithoutCamera) {
            ASSERT_EQ(Call(host::dsStartup), 0);
        }
        EXPECT_EQ(Call(c.selector), c.result);
        // No block is left after the refused allocation or after the shutdown selector itself, so
        // the cleanup runs only where one remains.
        if (host_.State()) Call(host::dsShutdown);
        host_.refuseMemory = false;
    }
    // One count after all rows is enough: a connection left open by any of them would keep it
    // above the baseline.
    EXPECT_EQ(DvDeviceObjectsAlive(), objectsBefore_);
}

TEST_F(DeviceSelectorTest, StartupTakesAStateBlockOfItsSizeAndEmptiesIt) {
    ASSERT_EQ(Call(host::dsStartup), 0);
    EXPECT_EQ(host_.allocations, 1);
    // With 4-byte pointers the five interfaces take 20 bytes, and the mode and last frame take 4
    // each with alignment, which makes 28. The figure therefore holds for a 32-bit build.
    EXPECT_EQ(host_.lastAllocationBytes, 28) << "the seven fields and nothing more";
    ASSERT_NE(host_.State(), nullptr);
    EXPECT_EQ(host_.State()->currentMode, 0);
    EXPECT_TRUE(AllInterfacesNull(host_.State()));
    EXPECT_EQ(host_.State()->lastFrame, 0u);
}

TEST_F(DeviceSelectorTest, StartupWithoutHostMemoryAnswersMinusOne) {
    host_.refuseMemory = true;
    EXPECT_EQ(Call(host::dsStartup), -1);
    // A null handle is how later selectors can tell that there is no block.
    EXPECT_EQ(host_.Record().stateHandle, nullptr);
}

TEST_F(DeviceSelectorTest, SelectorsWithoutAnActionAnswerZeroAndTouchNothing) {
    ASSERT_EQ(Call(host::dsStartup), 0);
    const Snapshot before = Take(host_);
    // Values inside the selector range, just outside it and at both ends of int16_t all have to
    // fall through to the same harmless answer.
    for (int16_t selector : {int16_t(1), int16_t(5), int16_t(-1), int16_t(6), int16_t(32767), int16_t(-32768)}) {
        EXPECT_EQ(Call(selector), 0) << selector;
        EXPECT_TRUE(Same(before, Take(host_))) << selector;
    }
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(DeviceSelectorTest, ConnectHoldsTheFiveInterfacesWithTheCameraAloneInItsGraph) {
    ASSERT_EQ(Call(host::dsStartup), 0);
    // Set before connect, so a connect that empties the block again would be noticed.
    host_.State()->currentMode = 7;
    ASSERT_EQ(Call(host::dsConnect), 0);
    const DeviceState* s = host_.State();
    EXPECT_TRUE(s->captureBuilder && s->filterGraph && s->cameraFilter && s->externalDevice && s->timecodeReader);
    EXPECT_EQ(s->currentMode, 7) << "connect keeps the mode";
    EXPECT_EQ(s->lastFrame, 0u);
    // The hooks belong to the case where no camera is found, so a successful connect must not call
    // them.
    EXPECT_TRUE(host_.hookCalls.empty());
    ASSERT_NE(host_.Record().pluginProc, nullptr);
    EXPECT_EQ(host_.Record().pluginProc(), 1);
    EXPECT_EQ(host_.Record().positionFormat, 0);
    EXPECT_EQ(host_.Record().positionRate, 30);

    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(s->filterGraph->EnumFilters(filters.Put()), S_OK);
    ComPtr<IBaseFilter> member;
    // The fetched count may be null only because a single filter is requested.
    ASSERT_EQ(filters->Next(1, member.Put(), nullptr), S_OK);
    EXPECT_TRUE(SameObject(member.Get(), s->cameraFilter));
    // S_FALSE on the second request means the enumeration has ended, so the camera is the only
    // filter in the graph.
    EXPECT_EQ(filters->Next(1, member.Put(), nullptr), S_FALSE);
    // The two pointers have different interface types, so the test compares COM objects and not
    // addresses.
    EXPECT_TRUE(SameObject(s->externalDevice, s->cameraFilter));
    ComPtr<IGraphBuilder> builderGraph;
    // The builder must have been given this same graph, or captures set up through it would run in
    // another one.
    ASSERT_EQ(s->captureBuilder->GetFiltergraph(builderGraph.Put()), S_OK);
    EXPECT_TRUE(SameObject(builderGraph.Get(), s->filterGraph));
}

TEST_F(DeviceSelectorTest, ConnectWithoutACameraCallsEachHookOnceAndHoldsNothing) {
    // A webcam is a video device but not a DV camcorder, so it must end in the same way as an
    // empty list.
    struct Case {
        const char* what;
        std::vector<dvtest::StagedDevice> devices;
    } cases[] = {
        {"no device at all", {}},
        {"a webcam only", {dvtest::OtherCamera("usb", "USB Video Device")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dvtest::TempDir dir;
        dvtest::ScopedRegistry registry(dir.Path());
        dvtest::StageDevices(c.devices);
        host_.hookCalls.clear();
        // Cleared each pass, so the non-null check below shows that this connect set it even
        // though it failed.
        host_.Record().pluginProc = nullptr;
        ASSERT_EQ(Call(host::dsStartup), 0);
        EXPECT_EQ(Call(host::dsConnect), -1);
        // Comparing the whole list fixes the order as well as the count: hook 1, then hook 2, once
        // each.
        EXPECT_EQ(host_.hookCalls, (std::vector<int>{1, 2}));
        EXPECT_TRUE(AllInterfacesNull(host_.State()));
        EXPECT_NE(host_.Record().pluginProc, nullptr) << "set all the same";
        EXPECT_EQ(host_.Record().positionRate, 30);
        EXPECT_EQ(Call(host::dsShutdown), 0);
    }
}

TEST_F(DeviceSelectorTest, AFailedConnectionAfterTheCameraWasFoundLeavesAllFiveNull) {
    dvtest::StagedDevice cameraOnly = dvtest::Camcorder("1-bare", "Microsoft DV Camera (no deck control)");
    // The camera is found but cannot control a deck, so connect fails halfway with some interfaces
    // already obtained.
    cameraOnly.deckControl = 0;
    dvtest::StageDevices({cameraOnly});
    ASSERT_EQ(Call(host::dsStartup), 0);
    EXPECT_EQ(Call(host::dsConnect), -1);
    EXPECT_TRUE(host_.hookCalls.empty()) << "the camera was found";
    EXPECT_TRUE(AllInterfacesNull(host_.State()));
    // Counted before any shutdown, so connect itself has to release what it had gathered before it
    // answers -1.
    EXPECT_EQ(DvDeviceObjectsAlive(), objectsBefore_);
}

TEST_F(DeviceSelectorTest, ShutdownReleasesEverythingAndGivesTheBlockBack) {
    ASSERT_EQ(Call(host::dsStartup), 0);
    ASSERT_EQ(Call(host::dsConnect), 0);
    // Shows that the connection really holds objects; without this the equality after shutdown
    // would also pass if nothing had been created.
    EXPECT_GT(DvDeviceObjectsAlive(), objectsBefore_);
    EXPECT_EQ(Call(host::dsShutdown), 0);
    EXPECT_EQ(host_.releases, 1);
    EXPECT_EQ(DvDeviceObjectsAlive(), objectsBefore_);
    EXPECT_EQ(host_.Record().stateHandle, nullptr) << "the handle names no block any more";
}

TEST_F(DeviceSelectorTest, ASecondConnectGivesBackTheFirstConnection) {
    ASSERT_EQ(Call(host::dsStartup), 0);
    ASSERT_EQ(Call(host::dsConnect), 0);
    // The second connect must release the first set of interfaces. If it merely overwrote the
    // pointers, the count would grow with each call.
    const LONG afterOne = DvDeviceObjectsAlive();
    ASSERT_EQ(Call(host::dsConnect), 0);
    EXPECT_EQ(DvDeviceObjectsAlive(), afterOne);
}

// The host's own apartment outlives the plug-in: shutdown closes only what connect opened.
TEST_F(DeviceSelectorTest, ShutdownLeavesTheHostsApartmentOpen) {
    // COM counts successful initialisations per thread and needs one CoUninitialize for each. With
    // no connect shutdown must close none, and with two it must balance both.
    const int16_t connects[] = {0, 1, 2};
    for (int16_t count : connects) {
        SCOPED_TRACE(count);
        ASSERT_EQ(Call(host::dsStartup), 0);
        for (int i = 0; i < count; ++i) Call(host::dsConnect);
        EXPECT_EQ(Call(host::dsShutdown), 0);
        // One CoUninitialize too many would close the host's apartment, and this creation would
        // then fail.
        ComPtr<IGraphBuilder> graph;
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
    }
}

// On a host thread of its own: whatever apartment the host keeps (none, single-threaded, or a
// multithreaded one that the plug-in's CoInitialize cannot join), shutdown undoes exactly what
// connect opened. Open after shutdown while the host's apartment is; closed once the host
// closes it.
TEST_F(DeviceSelectorTest, ShutdownUndoesExactlyTheApartmentsConnectOpened) {
    enum class HostCom { kNone, kSingleThreaded, kMultithreaded };
    struct Case {
        HostCom host;
        int connects;
    } cases[] = {
        {HostCom::kNone, 1},          {HostCom::kNone, 2},
        {HostCom::kSingleThreaded, 0}, {HostCom::kSingleThreaded, 1}, {HostCom::kSingleThreaded, 2},
        {HostCom::kMultithreaded, 1},  {HostCom::kMultithreaded, 2},
    };
    // Carries the case in and the two answers out through the thread's single parameter. E_FAIL is
    // neither of the expected answers, so a result that was never written fails the test.
    struct Run {
        DeviceSelectorTest* test;
        const Case* c;
        HRESULT afterShutdown = E_FAIL;
        HRESULT afterHost = E_FAIL;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "host apartment " << int(c.host) << ", " << c.connects << " connects");
        Run run{this, &c};
        // COM initialisation belongs to a thread, and a new one starts with none, which lets each
        // case choose the host's apartment from scratch.
        HANDLE thread = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
            Run& r = *static_cast<Run*>(p);
            const HostCom host = r.c->host;
            // In the multithreaded case the plug-in's CoInitialize fails with RPC_E_CHANGED_MODE.
            // Such a failure must not be balanced, or shutdown would close the host's own
            // apartment.
            if (host != HostCom::kNone) {
                CoInitializeEx(nullptr, host == HostCom::kMultithreaded ? COINIT_MULTITHREADED
                                                                        : COINIT_APARTMENTTHREADED);
            }
            r.test->Call(host::dsStartup);
            for (int i = 0; i < r.c->connects; ++i) r.test->Call(host::dsConnect);
            r.test->Call(host::dsShutdown);
            // Asked before the host closes its apartment, so a shutdown that closed too much shows
            // here; one that closed too little shows in the answer after the host's
            // CoUninitialize.
            r.afterShutdown = CanCreateObjects();
            if (host != HostCom::kNone) CoUninitialize();
            r.afterHost = CanCreateObjects();
            return 0;
        }, &run, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // run lives on this stack and the thread works on the fixture, so both must be left alone
        // until the thread has ended.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ(run.afterShutdown, c.host == HostCom::kNone ? CO_E_NOTINITIALIZED : S_OK);
        EXPECT_EQ(run.afterHost, CO_E_NOTINITIALIZED) << "nothing left open behind the host";
    }
}

// With a host that keeps no apartment, the plug-in's own is the only one that has the camera's
// libraries loaded, and its last CoUninitialize lets them go: the interfaces must be released
// before it, as shutdown does. Released after it, they call into unloaded code, which the
// platform stops at once (as the order reversed in shutdown would).
TEST_F(DeviceSelectorTest, TheInterfacesReleasedAfterTheLastCoUninitializeStopTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([this] {
                     Call(host::dsStartup);
                     Call(host::dsConnect);
                     CoUninitialize();
                     ReleaseDeviceInterfaces(host_.Record().stateHandle);
                 }).join(),
                 "Release called on an object of an in-process server that CoUninitialize has unloaded");
    // In shutdown's own order the same host thread ends with nothing left behind.
    std::thread([this] {
        Call(host::dsStartup);
        Call(host::dsConnect);
        Call(host::dsShutdown);
    }).join();
    EXPECT_EQ(host_.Record().stateHandle, nullptr);
    EXPECT_EQ(DvDeviceObjectsAlive(), objectsBefore_);
}

// Before start-up and after shutdown there is no block: nothing is touched or followed.
TEST_F(DeviceSelectorTest, RequestsWithoutAStateBlockTouchNothing) {
    for (const char* when : {"before start-up", "after shutdown"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "after shutdown") {
            ASSERT_EQ(Call(host::dsStartup), 0);
            ASSERT_EQ(Call(host::dsShutdown), 0);
        }
        // The second pass has already given one block back, so the count is compared with this
        // value and not with zero.
        const int releases = host_.releases;
        // A connect that merely lacks a camera still sets this field. Without a block it must stay
        // null, which the comparison at the end checks.
        host_.Record().pluginProc = nullptr;
        host::DeviceRecord before;
        std::memcpy(&before, &host_.Record(), sizeof before);
        EXPECT_EQ(Call(host::dsConnect), -1);
        for (int16_t request : {int16_t(0), int16_t(1), int16_t(2), int16_t(10)}) {
            host_.Record().requestKind = request;
            // The host's own writes are mirrored into the expected copy, so any difference left
            // over is the plug-in's doing.
            before.requestKind = request;
            host_.Record().transportMode = 1;
            before.transportMode = 1;
            EXPECT_EQ(Call(host::dsExecute), 0);
        }
        EXPECT_EQ(Call(host::dsShutdown), 0);
        EXPECT_EQ(std::memcmp(&before, &host_.Record(), sizeof before), 0);
        EXPECT_EQ(host_.releases, releases) << "no block given back twice";
        EXPECT_TRUE(host_.hookCalls.empty());
        EXPECT_TRUE(host_.boxes.empty());
        EXPECT_TRUE(TakePosted().empty());
    }
}

}  // namespace
