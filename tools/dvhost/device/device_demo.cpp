#include "tools/dvhost/device/device_demo.h"

#include <cstdio>

#include "tools/dvhost/device/device_session.h"

namespace {

constexpr double kPlaySeconds = 0.5;

}  // namespace

JsonValue DeviceDemoReport::ToJson() const {
    JsonValue j = JsonValue::Object().Set("ok", ok);
    if (!failure.empty()) return j.Set("failure", failure);
    j.Set("plugin", pluginPath);
    j.Set("startFrames", int64_t(startFrames));
    j.Set("playSeconds", seconds);
    j.Set("playedFrames", int64_t(playedFrames));
    j.Set("stoppedFrames", int64_t(heldFrames));
    return j;
}

void DeviceDemoReport::Print() const {
    if (!failure.empty()) {
        std::printf("  device    not run: %s\n", failure.c_str());
        return;
    }
    std::printf("  device    %s: played %.1f s from %s to %s (%d frames), stopped at %s\n",
                pluginPath.c_str(), seconds, FramesTimecode(startFrames, 30).c_str(),
                FramesTimecode(playedFrames, 30).c_str(), int(playedFrames - startFrames),
                FramesTimecode(heldFrames, 30).c_str());
}

DeviceDemoReport RunDeviceDemo(const std::string& pluginFolder) {
    DeviceDemoReport report;
    DeviceSession session;
    if (!session.Open(pluginFolder, &report.failure)) return report;
    report.pluginPath = session.PluginPath();
    std::string ignored;
    std::vector<DeviceCommand> steps;
    ParseDeviceCommands({"status", "play", "wait", "0.5", "stop", "wait", "0.2"}, &steps, &ignored);
    report.seconds = kPlaySeconds;
    report.startFrames = session.Run(steps[0]).positionFrames;
    session.Run(steps[1]);
    report.playedFrames = session.Run(steps[2]).positionFrames;
    const int32_t stoppedAt = session.Run(steps[3]).positionFrames;
    report.heldFrames = session.Run(steps[4]).positionFrames;
    session.Close();
    report.ok = report.playedFrames > report.startFrames && report.heldFrames == stoppedAt;
    if (!report.ok) report.failure = "the deck did not play and stop as commanded";
    return report;
}
