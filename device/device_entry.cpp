// DvDevice's single export. The host sends start-up first, then connect, any number of execute
// requests and shutdown last, all on its own thread.
#include "device/device_plugin.h"
#include "host/plugin_export.h"

DV_PLUGIN_EXPORT int16_t xDevice(int16_t selector, host::DeviceHandle record) {
    switch (selector) {
    case host::dsStartup: return DeviceStartup(record);
    case host::dsExecute: return DeviceExecute(record);
    case host::dsShutdown: return DeviceShutdown(record);
    case host::dsConnect: return DeviceConnect(record);
    default: return kDeviceServed;  // 1 and every other selector do nothing
    }
}
