/*
 * Sets up what the simulated capture devices read: registry values for each device, a saved tape
 * file and the deck's clock. The registry writes go to HKEY_CLASSES_ROOT, so a test puts its own
 * registry in place before staging, and stages before it binds a filter. Optional settings left
 * unset write no value, which leaves the device to its defaults.
 */
#include "tests/dvcam/device_staging.h"

#include <dshow.h>
#include <dv_devices.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>

namespace dvtest {
namespace {

constexpr char kCategoryInstances[] = "CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance";

void SetString(HKEY key, const char* name, const std::string& value) {
    // The size counts the closing zero, which a REG_SZ value stores too.
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD(value.size() + 1)),
              ERROR_SUCCESS);
}

void SetDword(HKEY key, const char* name, std::optional<DWORD> value) {
    // Unset is not the same as zero: a Cassette of 0 means an empty deck, while no value leaves
    // the default.
    if (!value) return;
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value),
                             sizeof(DWORD)),
              ERROR_SUCCESS);
}

}  // namespace

StagedDevice Camcorder(const std::string& instance, const std::string& name) {
    StagedDevice d;
    d.instance = instance;
    d.friendlyName = name;
    d.clsid = DV_SIMULATED_CAMCORDER_CLSID;
    return d;
}

StagedDevice OtherCamera(const std::string& instance, const std::string& name) {
    StagedDevice d;
    d.instance = instance;
    d.friendlyName = name;
    d.clsid = "{00000000-0000-0000-0000-0000000000AA}";
    return d;
}

void StageDevices(const std::vector<StagedDevice>& devices) {
    HKEY category = nullptr;
    // Created even for an empty list, since the key's presence is what makes the category empty
    // instead of unstaged.
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, kCategoryInstances, &category), ERROR_SUCCESS);
    for (const StagedDevice& d : devices) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(category, d.instance.c_str(), &key), ERROR_SUCCESS);
        if (d.friendlyName) SetString(key, "FriendlyName", *d.friendlyName);
        if (!d.clsid.empty()) SetString(key, "CLSID", d.clsid);
        SetDword(key, "Present", d.present);
        SetDword(key, "DeckControl", d.deckControl);
        SetDword(key, "TapeFrames", d.tapeFrames);
        SetDword(key, "Cassette", d.cassette);
        RegCloseKey(key);
    }
    RegCloseKey(category);
}

void StageTape(const TempDir& dir, const std::string& instance, double tracks) {
    std::ofstream out(dir.File("dvcam-" + instance + ".deck"), std::ios::trunc);
    char text[128];
    // The stamp is the current time in milliseconds. In stop mode the time until loading does not
    // move the tape.
    std::snprintf(text, sizeof text, "track %.3f\nmode %d\nsaved %lld\n", tracks, 0x10C9,
                  static_cast<long long>(std::time(nullptr)) * 1000);
    out << text;
}

std::string AnsiOf(const WCHAR* text) {
    if (!text) return "";
    // A length of -1 includes the closing zero in the count, so "abc" measures 4 bytes and is cut
    // back to 3 after the conversion.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return "";
    std::string ansi(size_t(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &ansi[0], bytes, nullptr, nullptr);
    ansi.resize(size_t(bytes - 1));
    return ansi;
}

ManualDeckClock::ManualDeckClock() { DvSetDeckClock(&Read, this); }
// Passing null takes the clock away before this object is gone, as the callback holds a pointer to
// it.
ManualDeckClock::~ManualDeckClock() { DvSetDeckClock(nullptr, nullptr); }
LONGLONG ManualDeckClock::Read(void* self) { return static_cast<ManualDeckClock*>(self)->m_now.load(); }

}  // namespace dvtest
