#include "tools/dvhost/device/device_session.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct NamedCommand {
    const char* name;
    int16_t request;
    int16_t mode;
};

// The host's transport modes for the panel's commands (deck_panel.cpp).
constexpr NamedCommand kNamedCommands[] = {
    {"status", host::drReportStatus, 0},      {"features", host::drReportFeatures, 0},
    {"stop", host::drChangeMode, 0},          {"play", host::drChangeMode, 1},
    {"pause", host::drChangeMode, 4},         {"ff", host::drChangeMode, 5},
    {"rew", host::drChangeMode, 6},           {"record", host::drChangeMode, 9},
    {"record-pause", host::drChangeMode, 10}, {"export-to-tape", host::drExportToTape, 0},
};

constexpr int kHighestTransportMode = 10;

bool ParseNumber(const std::string& text, double min, double max, double* value) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v >= min && v <= max)) return false;
    *value = v;
    return true;
}

}  // namespace

bool ParseDeviceCommands(const std::vector<std::string>& words,
                         std::vector<DeviceCommand>* commands, std::string* error) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        DeviceCommand command;
        command.name = word;
        if (word == "wait" || word == "mode") {
            double value = 0;
            const bool isWait = word == "wait";
            // The host's transport modes run from 0 (stop) to 10 (record pause); 2, 3 and 8
            // are modes the plug-in leaves alone, which is worth being able to send.
            if (i + 1 >= words.size() ||
                !ParseNumber(words[i + 1], 0, isWait ? 3600 : kHighestTransportMode, &value) ||
                (!isWait && value != double(int(value)))) {
                *error = isWait ? "wait takes a number of seconds (0 to 3600)"
                                : "mode takes a whole transport mode from 0 to 10 (0 stop, 1 play, 4 pause, "
                                  "5 ff, 6 rew, 7 silent, 9 record, 10 record-pause; 2, 3 and 8 do nothing), not '" +
                                      (i + 1 < words.size() ? words[i + 1] : std::string()) + "'";
                return false;
            }
            ++i;
            command.name += " " + words[i];
            command.request = isWait ? -1 : host::drChangeMode;
            command.seconds = isWait ? value : 0;
            command.mode = isWait ? 0 : int16_t(value);
            commands->push_back(command);
            continue;
        }
        bool known = false;
        for (const NamedCommand& named : kNamedCommands) {
            if (word != named.name) continue;
            command.request = named.request;
            command.mode = named.mode;
            known = true;
        }
        if (!known) {
            *error = "unknown device command '" + word +
                     "' (status, features, play, stop, pause, ff, rew, record, record-pause, "
                     "export-to-tape, wait SECONDS, mode N)";
            return false;
        }
        commands->push_back(command);
    }
    return true;
}

std::string FramesTimecode(int32_t frames, int rate) {
    if (rate <= 0) rate = 30;
    const long long f = frames < 0 ? 0 : frames;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", f / (3600LL * rate),
                  f / (60LL * rate) % 60, f / rate % 60, f % rate);
    return text;
}

JsonValue DeviceStatusLine::ToJson() const {
    JsonValue j = JsonValue::Object();
    j.Set("command", command);
    j.Set("transportMode", int(transportMode));
    j.Set("positionFrames", int64_t(positionFrames));
    j.Set("positionFormat", int(positionFormat));
    j.Set("positionRate", int(positionRate));
    j.Set("timecode", FramesTimecode(positionFrames, positionRate));
    if (hasFeatures) j.Set("featureFlags", int64_t(featureFlags));
    j.Set("deck", deckMode);
    j.Set("statusFromMs", statusFromMs);
    j.Set("statusToMs", statusToMs);
    JsonValue received = JsonValue::Array();
    for (const PanelEvent& e : events) {
        received.Push(JsonValue::Object().Set("message", e.message).Set("action", e.action));
    }
    j.Set("messages", std::move(received));
    JsonValue shown = JsonValue::Array();
    for (const DeviceWarning& w : warnings) {
        shown.Push(JsonValue::Object()
                       .Set("text", w.text)
                       .Set("caption", w.caption)
                       .Set("style", w.style)
                       .Set("owner", w.hasOwner));
    }
    j.Set("warnings", std::move(shown));
    return j;
}

std::string DeviceStatusLine::ToText() const {
    char text[256];
    std::snprintf(text, sizeof text, "%-16s mode %3d  %s  %8d frames  deck %s", command.c_str(),
                  int(transportMode), FramesTimecode(positionFrames, positionRate).c_str(),
                  int(positionFrames), deckMode.c_str());
    std::string line = text;
    if (hasFeatures) {
        std::snprintf(text, sizeof text, "  features 0x%08X", unsigned(featureFlags));
        line += text;
    }
    for (const PanelEvent& e : events)
        line += "  [window got " + std::to_string(e.message) + ": " + e.action + "]";
    for (const DeviceWarning& w : warnings)
        line += "  [message box \"" + w.caption + "\": " + w.text + "]";
    return line;
}

bool DeviceSession::Open(const std::string& folder, std::string* error) {
    opened_ = std::chrono::steady_clock::now();
    if (!host_.WindowsReady()) {
        *error = "cannot create the host's windows";
        return false;
    }
    if (!host_.Load(folder, error)) return false;
    if (host_.Call(host::dsStartup) != 0) {
        *error = host_.PluginPath() + ": start-up answered -1 (no memory for its state)";
        return false;
    }
    started_ = true;
    if (host_.Call(host::dsConnect) != 0) {
        *error = host_.CameraMissingReported()
                     ? "no DV camcorder: no video capture device named \"Microsoft DV Camera\" is "
                       "attached"
                     : "the DV camcorder was found but could not be connected";
        return false;
    }
    return true;
}

DeviceStatusLine DeviceSession::Run(const DeviceCommand& command) {
    DeviceStatusLine line;
    line.command = command.name;
    if (command.request < 0) {
        host_.WaitPumping(command.seconds);
    } else {
        host_.Execute(command.request, command.mode);
        if (command.request == host::drReportFeatures) {
            line.hasFeatures = true;
            line.featureFlags = host_.Record().featureFlags;
        }
        host_.PumpMessages();
    }
    line.warnings = host_.TakeWarnings();
    line.statusFromMs = MsSinceOpen();
    host_.Execute(host::drReportStatus);
    line.statusToMs = MsSinceOpen();
    const host::DeviceRecord& r = host_.Record();
    line.transportMode = r.transportMode;
    line.positionFrames = r.positionFrames;
    line.positionFormat = r.positionFormat;
    line.positionRate = r.positionRate;
    line.events = host_.TakePanelEvents();
    line.deckMode = host_.DeckMode();
    return line;
}

int64_t DeviceSession::MsSinceOpen() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - opened_).count();
}

void DeviceSession::Close() {
    if (!started_) return;
    started_ = false;
    host_.Call(host::dsShutdown);
    host_.PumpMessages();
}
