// dvhost: the host's stand-in and the suite's command line. It loads the plug-ins from a
// folder, fills the host's records and service tables as the host does and drives them.
#include <objbase.h>

#include <malloc.h>

#include <cstdio>
#include <set>
#include <string>

#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/command_table.h"
#include "tools/dvhost/cli/commands.h"

namespace {

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// A request for a command's usage anywhere on its line: what follows does not matter then.
bool AsksForHelp(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (IsHelp(argv[i])) return true;
    }
    return false;
}

int Dispatch(const HostCommand& command, int argc, char** argv) {
    std::set<std::string> valueOptions, flags;
    for (const CommandOption& option : command.options) {
        (option.value ? valueOptions : flags).insert(option.name);
    }
    CommandLine args;
    std::string error;
    if (!args.Parse(argc, argv, valueOptions, flags, &error)) {
        Diagnose(error);
        return kExitUsage;
    }
    // Frame-sized blocks (surfaces, picture buffers) come and go with every imported or exported
    // frame; served from the heap, not mapped afresh each time, they cost no page faults.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // The host's thread is a COM apartment; the plug-ins open their own on it as well.
    CoInitialize(nullptr);
    const int code = command.run(args);
    CoUninitialize();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (IsHelp(first) || first == "help") {
        PrintUsage(stderr);
        return kExitOk;
    }
    // The build makes the manual page and the shell completion from the command table.
    if (first == "--man" && argc == 2) {
        PrintManPage(stdout);
        return kExitOk;
    }
    if (first == "--completion" && argc == 2) {
        PrintBashCompletion(stdout);
        return kExitOk;
    }
    const HostCommand* command = FindHostCommand(first);
    if (!command) {
        Diagnose("unknown command '" + first + "'");
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (AsksForHelp(argc, argv)) {
        PrintCommandUsage(*command, stdout);
        return kExitOk;
    }
    return Dispatch(*command, argc, argv);
}
