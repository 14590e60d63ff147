// dvhost: the host's stand-in and the suite's command line. It loads the plug-ins from a
// folder, fills the host's records and service tables as the host does and drives them.
#include <objbase.h>

#include <cstdio>
#include <set>
#include <string>

#include "command_line.h"
#include "commands.h"

namespace {

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: dvhost COMMAND [options]\n"
                 "  inspect [MODULE] [--json]          what the host learns from each plug-in\n"
                 "  register FILE.ax [--json]          call the module's DllRegisterServer\n"
                 "  unregister FILE.ax [--json]        call the module's DllUnregisterServer\n"
                 "  export OUT.avi [--frames N] [--start S] [--video-in FILE] [--audio-in FILE]\n"
                 "                 [--json] [--quiet]  render a timeline through the compiler;\n"
                 "                                     default: bars, a moving disc, the frame\n"
                 "                                     number and a 1 kHz tone; --video-in takes\n"
                 "                                     raw 720x480 BGRA frames (top row first),\n"
                 "                                     --audio-in raw s16le stereo at 32000 Hz\n"
                 "  device [COMMAND ...] [--json]     drive the DV camcorder through the device\n"
                 "                                     plug-in: status, features, play, stop,\n"
                 "                                     pause, ff, rew, record, record-pause,\n"
                 "                                     export-to-tape, wait SECONDS, mode N;\n"
                 "                                     without commands, one per line from stdin\n"
                 "  demo [--out FILE] [--frames N] [--json]\n"
                 "                                     register DvFeed, export, check the file\n"
                 "common options: --plugins DIR (default: <dvhost's folder>/../plugins)\n"
                 "Ctrl-C during an export ends it early with a complete file of what was done.\n");
}

struct CommandOptions {
    const char* name;
    std::set<std::string> valueOptions;
    std::set<std::string> flags;
};

const CommandOptions kCommands[] = {
    {"inspect", {"plugins"}, {"json"}},
    {"register", {"plugins"}, {"json"}},
    {"unregister", {"plugins"}, {"json"}},
    {"export", {"plugins", "frames", "start", "video-in", "audio-in"}, {"json", "quiet"}},
    {"demo", {"plugins", "frames", "out"}, {"json", "quiet"}},
    {"device", {"plugins"}, {"json"}},
};

int Dispatch(const CommandLine& args) {
    const std::string& c = args.Command();
    if (c == "inspect") return RunInspect(args);
    if (c == "register") return RunRegister(args, false);
    if (c == "unregister") return RunRegister(args, true);
    if (c == "export") return RunExport(args);
    if (c == "device") return RunDevice(args);
    return RunDemo(args);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
        PrintUsage();
        return argc < 2 ? kExitUsage : kExitOk;
    }
    const CommandOptions* options = nullptr;
    for (const CommandOptions& s : kCommands) {
        if (argv[1] == std::string(s.name)) options = &s;
    }
    if (!options) {
        Diagnose(std::string("unknown command '") + argv[1] + "'");
        PrintUsage();
        return kExitUsage;
    }
    CommandLine args;
    std::string error;
    if (!args.Parse(argc, argv, options->valueOptions, options->flags, &error)) {
        Diagnose(error);
        return kExitUsage;
    }
    // The host's thread is a COM apartment; the plug-ins open their own on it as well.
    CoInitialize(nullptr);
    const int code = Dispatch(args);
    CoUninitialize();
    return code;
}
