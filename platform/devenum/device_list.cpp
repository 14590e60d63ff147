#include "platform/devenum/device_list.h"

#include "platform/support/registry_key.h"
#include "platform/support/text_convert.h"
#include "platform/support/string_conversion.h"

#include <dshow.h>

namespace dvdevenum {

const char kBuiltinInstance[] = "dvcam";
const char16_t kBuiltinFriendlyName[] = u"Microsoft DV Camera and VCR";

namespace {

std::string CategoryInstancesPath() {
    return "CLSID\\" + dvsupport::GuidRegistryString(CLSID_VideoInputDeviceCategory) + "\\Instance";
}

}  // namespace

std::vector<DeviceEntry> VideoInputDevices() {
    dvsupport::RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, CategoryInstancesPath()) != ERROR_SUCCESS) {
        return {DeviceEntry{kBuiltinInstance, false}};
    }
    std::vector<DeviceEntry> devices;
    for (const std::string& name : key.SubkeyNames()) devices.push_back({name, true});
    return devices;
}

std::string VideoInputInstancePath(const std::string& instance) {
    return CategoryInstancesPath() + "\\" + instance;
}

std::u16string DefaultDevicePath(const std::string& instance) {
    return u"\\\\?\\dvcam#" + dvsupport::Utf8ToUtf16(instance);
}

}  // namespace dvdevenum
