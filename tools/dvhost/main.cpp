// dvhost: the host's stand-in and the suite's command line. It loads the plug-ins from a
// folder, fills the host's records and service tables as the host does and drives them.
#include <objbase.h>

#include <malloc.h>

#include <cstdio>
#include <set>
#include <string>

#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"

namespace {

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: dvhost COMMAND [options]\n"
                 "  inspect [MODULE] [--json]          what the host learns from each plug-in\n"
                 "  register FILE.ax [--json]          call the module's DllRegisterServer\n"
                 "  unregister FILE.ax [--json]        call the module's DllUnregisterServer\n"
                 "  export OUT.avi [--frames N] [--start S] [--video-in FILE|-] [--audio-in FILE|-]\n"
                 "                 [--pad] [--json] [--quiet]\n"
                 "                                     render a timeline through the compiler;\n"
                 "                                     default: bars, a moving disc, the frame\n"
                 "                                     number and a 1 kHz tone; --video-in takes\n"
                 "                                     raw 720x480 BGRA frames (top row first),\n"
                 "                                     --audio-in raw s16le stereo at 32000 Hz,\n"
                 "                                     from a file or a pipe (- is standard input);\n"
                 "                                     the length is the input's; --pad fills a\n"
                 "                                     longer --frames with black and silence\n"
                 "  export OUT.avi --from MOVIE [--frames N] [--start S] [--pad] [--json] [--quiet]\n"
                 "                                     the timeline from any movie FFmpeg reads:\n"
                 "                                     pictures fitted into 720x480, sound at\n"
                 "                                     32000 Hz stereo; the movie's length\n"
                 "  import IN.avi [--png DIR] [--raw FILE] [--wav FILE] [--frames A:B] [--size WxH]\n"
                 "                [--json] [--quiet]   open a file through the importer; frames\n"
                 "                                     A to B-1 as PNG or raw BGRA (top row first),\n"
                 "                                     at WxH (default 720x480), the sound as WAV\n"
                 "  device [COMMAND ...] [--json]     drive the DV camcorder through the device\n"
                 "                                     plug-in: status, features, play, stop,\n"
                 "                                     pause, ff, rew, record, record-pause,\n"
                 "                                     export-to-tape, wait SECONDS, mode N;\n"
                 "                                     without commands, one per line from stdin\n"
                 "  demo [--out FILE] [--frames N] [--json] [--quiet]\n"
                 "                                     register DvFeed, export, check the file,\n"
                 "                                     import it back and compare\n"
                 "common options: --plugins DIR (default: <dvhost's folder>/../plugins)\n"
                 "Ctrl-C (or a terminate or hang-up signal) during an export ends it early with a\n"
                 "complete file of what was done.\n");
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
    {"export", {"plugins", "frames", "start", "video-in", "audio-in", "from"}, {"json", "quiet", "pad"}},
    {"demo", {"plugins", "frames", "out"}, {"json", "quiet"}},
    {"import", {"plugins", "png", "raw", "wav", "frames", "size"}, {"json", "quiet"}},
    {"device", {"plugins"}, {"json"}},
};

int Dispatch(const CommandLine& args) {
    const std::string& c = args.Command();
    if (c == "inspect") return RunInspect(args);
    if (c == "register") return RunRegister(args, false);
    if (c == "unregister") return RunRegister(args, true);
    if (c == "export") return RunExport(args);
    if (c == "import") return RunImport(args);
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
    // Frame-sized blocks (surfaces, picture buffers) come and go with every imported or exported
    // frame; served from the heap, not mapped afresh each time, they cost no page faults.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // The host's thread is a COM apartment; the plug-ins open their own on it as well.
    CoInitialize(nullptr);
    const int code = Dispatch(args);
    CoUninitialize();
    return code;
}
