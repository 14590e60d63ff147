/*
 * Starts a device plug-in, asks for its features and shuts it down, then offers the answers as
 * JSON.
 */
#include "tools/dvhost/plugins/device_description.h"

#include <cstdio>

#include "tools/dvhost/device/device_host.h"

JsonValue DeviceDescription::ToJson() const {
    JsonValue j = JsonValue::Object().Set("startup", int(startupResult));
    // After a failed start-up the other fields hold only defaults, so they are left out.
    if (startupResult != 0) return j;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", unsigned(featureFlags));
    // Signed here, unlike the hex text: a word with all bits set gives -1 beside 0xFFFFFFFF.
    j.Set("featureFlags", int64_t(featureFlags));
    j.Set("featureFlagsHex", std::string(hex));
    j.Set("shutdown", int(shutdownResult));
    return j;
}

DeviceDescription AskDevice(host::DeviceEntryFn entry) {
    DeviceDescription d;
    DeviceHost host;
    host.UseEntry(entry);
    d.startupResult = host.Call(host::dsStartup);
    if (d.startupResult != 0) return d;
    host.Execute(host::drReportFeatures);
    d.featureFlags = host.Record().featureFlags;
    d.shutdownResult = host.Call(host::dsShutdown);
    return d;
}
