// Both camera searches against staged device lists: what each answers, which device is
// connected, and that nothing is held afterwards.
#include <windows.h>
#include <dshow.h>
#include <dv_devices.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/camera_search.h"
#include "device/device_state.h"
#include "tests/device/staged_answers.h"
#include "tests/dvcam/device_staging.h"
#include "tests/support/com_registry.h"
#include "tests/support/temp_dir.h"

namespace {

using dvtest::Camcorder;
using dvtest::OtherCamera;
using dvtest::StagedDevice;

StagedDevice Unplugged(const std::string& instance) {
    StagedDevice d = Camcorder(instance);
    d.present = 0;
    return d;
}

StagedDevice Nameless(const std::string& instance) {
    StagedDevice d = Camcorder(instance);
    d.friendlyName.reset();
    return d;
}

StagedDevice WithoutDeckControl(const std::string& instance) {
    StagedDevice d = Camcorder(instance);
    d.deckControl = 0;
    return d;
}

// A name of `length` bytes that ends with the match text.
std::string NameEndingInMatchText(size_t length) {
    const std::string match = "Microsoft DV Camera";
    return std::string(length - match.size(), 'x') + match;
}

// The object's reference count, seen through an AddRef and a Release of its own.
ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

class CameraSearchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(com_.Ready()); }

    // The instance the connected filter stands for: the last part of its device path.
    static std::string ConnectedInstance(const DeviceState& state) {
        LPOLESTR id = nullptr;
        if (!state.externalDevice || FAILED(state.externalDevice->get_ExternalDeviceID(&id))) return "";
        const std::string path = dvtest::AnsiOf(id);
        CoTaskMemFree(id);
        return path.substr(path.find('#') + 1);
    }

    dvtest::TempDir dir_;
    dvtest::ScopedComRegistry com_{dir_.Path()};
};

TEST_F(CameraSearchTest, BothSearchesOverStagedDeviceLists) {
    struct Case {
        const char* what;
        std::vector<StagedDevice> devices;
        int16_t find;
        int16_t connect;
        const char* connected;  // the instance connected
    } cases[] = {
        {"no device", {}, -1, -1, ""},
        {"a webcam first", {OtherCamera("1-usb", "USB Video Device"), Camcorder("2-dv")}, 0, 0, "2-dv"},
        {"a device whose bag cannot be had first", {Unplugged("1-gone"), Camcorder("2-dv")}, 0, -1, ""},
        {"a device whose name cannot be read first", {Nameless("1-nameless"), Camcorder("2-dv")}, 0, 0, "2-dv"},
        {"only a nameless device", {Nameless("1-nameless")}, -1, -1, ""},
        {"two cameras", {Camcorder("1-first"), Camcorder("2-second")}, 0, 0, "1-first"},
        {"a camera without IAMExtDevice", {WithoutDeckControl("1-bare")}, 0, -1, ""},
        {"a camera whose filter cannot be made", {OtherCamera("1-broken", "Microsoft DV Camera"), Camcorder("2-dv")}, 0, -1, ""},
        {"the match text with more words", {Camcorder("1-dv", "Sony Microsoft DV Camera and VCR (FireWire)")}, 0, 0, "1-dv"},
        {"the match text in other letters", {Camcorder("1-dv", "microsoft dv camera")}, -1, -1, ""},
        {"a long name holding the match text early", {Camcorder("1-dv", "Microsoft DV Camera " + std::string(200, 'y'))}, 0, 0, "1-dv"},
        {"79 bytes ending in the match text", {Camcorder("1-dv", NameEndingInMatchText(79))}, 0, 0, "1-dv"},
        {"80 bytes ending in the match text (cut short)", {Camcorder("1-dv", NameEndingInMatchText(80))}, -1, -1, ""},
        {"the match text past the buffer", {Camcorder("1-dv", std::string(300, 'z') + "Microsoft DV Camera")}, -1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dvtest::TempDir dir;
        dvtest::ScopedRegistry registry(dir.Path());
        dvtest::StageDevices(c.devices);
        const LONG before = DvDeviceObjectsAlive();

        EXPECT_EQ(FindDvCamera(), c.find);
        EXPECT_EQ(DvDeviceObjectsAlive(), before) << "the presence check keeps nothing";

        DeviceState state = {};
        char* block = reinterpret_cast<char*>(&state);
        EXPECT_EQ(ConnectDvCamera(&block), c.connect);
        if (c.connect == 0) {
            EXPECT_EQ(ConnectedInstance(state), c.connected);
            // The block's five references, the graph's on the filter and the builder's on the
            // graph: the filter and the builder are the device objects alive.
            EXPECT_EQ(DvDeviceObjectsAlive(), before + 2);
            EXPECT_EQ(References(state.cameraFilter), 4u) << "three fields and the graph";
            EXPECT_EQ(References(state.filterGraph), 2u) << "its field and the builder";
            EXPECT_EQ(References(state.captureBuilder), 1u);
        } else {
            EXPECT_FALSE(state.captureBuilder || state.filterGraph || state.cameraFilter ||
                         state.externalDevice || state.timecodeReader);
        }
        EXPECT_EQ(ReleaseDeviceInterfaces(&block), 0);
        EXPECT_EQ(DvDeviceObjectsAlive(), before);
        EXPECT_EQ(ReleaseDeviceInterfaces(&block), 0) << "again, with every field null";
    }
}

// A success code other than S_OK is no answer: an enumerator that says S_FALSE while it hands
// out the camera has none left, a bag that says S_FALSE while it fills the name gave none.
TEST_F(CameraSearchTest, OnlySOkFromTheEnumerationCounts) {
    struct Case {
        const char* what;
        HRESULT next, read;
        int16_t found;
    } cases[] = {
        {"the platform's answers passed on as they are", S_OK, S_OK, 0},
        {"Next answers S_FALSE with the camera handed out", S_FALSE, S_OK, -1},
        {"Read answers S_FALSE with the camera's name filled", S_OK, S_FALSE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dvtest::TempDir dir;
        dvtest::ScopedRegistry registry(dir.Path());
        dvtest::StageDevices({Camcorder("1-dv")});
        devicetest::ScopedEnumerationAnswers answers(c.next, c.read);
        ASSERT_TRUE(answers.Ready());
        const LONG before = DvDeviceObjectsAlive();

        EXPECT_EQ(FindDvCamera(), c.found);
        DeviceState state = {};
        char* block = reinterpret_cast<char*>(&state);
        EXPECT_EQ(ConnectDvCamera(&block), c.found);
        EXPECT_EQ(state.cameraFilter != nullptr, c.found == 0);
        EXPECT_EQ(ReleaseDeviceInterfaces(&block), 0);
        EXPECT_EQ(DvDeviceObjectsAlive(), before);
    }
}

TEST(FriendlyNameMatch, IsACaseSensitiveSubstringSearch) {
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {
        {"Microsoft DV Camera and VCR", true}, {"Microsoft DV Camera", true},
        {"My Microsoft DV Camera 2", true},    {"Microsoft DV camera", false},
        {"Microsoft DV", false},               {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FriendlyNameHoldsMatchText(c.name), c.matches) << c.name;
}

}  // namespace
