// dvhost device [COMMAND ...] [--json]: drives the camcorder through the device-control
// plug-in. Commands come from the command line, or one per line from standard input.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/device/device_session.h"

int RunDevice(const CommandLine& args) {
    std::vector<DeviceCommand> commands;
    std::string error;
    if (!ParseDeviceCommands(args.Positional(), &commands, &error)) {
        Diagnose(error);
        return kExitUsage;
    }
    const bool fromInput = args.Positional().empty();
    const bool json = args.Flag("json");

    DeviceSession session;
    if (!session.Open(PluginFolderOf(args), &error)) {
        Diagnose(error);
        return kExitFailed;
    }
    if (!json)
        std::printf("dvhost device: %s connected to the DV camcorder\n",
                    session.PluginPath().c_str());

    auto show = [&](const DeviceCommand& command) {
        const DeviceStatusLine line = session.Run(command);
        std::printf("%s\n", json ? line.ToJson().Dump(0).c_str() : line.ToText().c_str());
        std::fflush(stdout);
    };
    int badLines = 0;
    if (fromInput) {
        // Each line is carried out as soon as it is read, so a user can type at the deck.
        std::string text;
        while (std::getline(std::cin, text)) {
            std::istringstream words(text);
            std::vector<std::string> tokens;
            for (std::string w; words >> w;) tokens.push_back(w);
            if (tokens.empty() || tokens[0][0] == '#') continue;
            std::vector<DeviceCommand> parsed;
            if (!ParseDeviceCommands(tokens, &parsed, &error)) {
                Diagnose(error);
                ++badLines;
                continue;
            }
            for (const DeviceCommand& command : parsed) show(command);
        }
    } else {
        for (const DeviceCommand& command : commands) show(command);
    }
    session.Close();
    return badLines ? kExitUsage : kExitOk;
}
