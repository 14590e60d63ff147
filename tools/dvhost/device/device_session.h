// What dvhost device and dvhost demo do with the camcorder: start the plug-in, connect, run
// commands as requests through it and report the position after each.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/dvhost/device/device_host.h"
#include "tools/dvhost/cli/json_value.h"

// One command of dvhost device: status, features, play, stop, pause, ff, rew, record,
// record-pause, export-to-tape, "wait SECONDS" or "mode N" (a raw transport mode).
struct DeviceCommand {
    std::string name;
    int16_t request = 0;
    int16_t mode = 0;
    double seconds = 0;
};

// False with `error` set for an unknown command or a missing or bad argument.
bool ParseDeviceCommands(const std::vector<std::string>& words,
                         std::vector<DeviceCommand>* commands, std::string* error);

// The record after a command and its status request, with what the host's windows saw.
struct DeviceStatusLine {
    std::string command;
    int16_t transportMode = 0;
    int32_t positionFrames = 0;
    int16_t positionFormat = 0;
    int16_t positionRate = 0;
    bool hasFeatures = false;
    int32_t featureFlags = 0;
    std::string deckMode;
    // The host's clock just before and just after the status request, in ms since the session
    // opened: the position was read somewhere in between.
    int64_t statusFromMs = 0;
    int64_t statusToMs = 0;
    std::vector<PanelEvent> events;
    std::vector<DeviceWarning> warnings;

    JsonValue ToJson() const;
    std::string ToText() const;
};

// "hh:mm:ss:ff" of a frame count at `rate` frames per second.
std::string FramesTimecode(int32_t frames, int rate);

class DeviceSession {
public:
    // Start-up and connect; false with `error` saying why (no camera, no plug-in, ...).
    bool Open(const std::string& folder, std::string* error);
    DeviceStatusLine Run(const DeviceCommand& command);
    void Close();
    ~DeviceSession() { Close(); }
    const std::string& PluginPath() const { return host_.PluginPath(); }

private:
    int64_t MsSinceOpen() const;

    DeviceHost host_;
    bool started_ = false;
    std::chrono::steady_clock::time_point opened_;
};
