// Which video capture devices exist: the staged instance keys of the category, or the one
// simulated camcorder when nothing is staged (dv_devices.h).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dvdevenum {

struct DeviceEntry {
    std::string instance;
    bool staged = false;  // an instance key in the registry; otherwise the built-in camcorder
};

extern const char kBuiltinInstance[];
extern const char16_t kBuiltinFriendlyName[];

std::vector<DeviceEntry> VideoInputDevices();
// The instance key below HKEY_CLASSES_ROOT.
std::string VideoInputInstancePath(const std::string& instance);
std::u16string DefaultDevicePath(const std::string& instance);

}  // namespace dvdevenum
