// dvwine_runner: the Windows build's checks, run under Wine by run_wine_stage.sh.
//
//   dvwine_runner registered MODULE_PATH     DvFeed's class key, mapper entry, version resource
//   dvwine_runner unregistered               neither is left
//   dvwine_runner plugins FOLDER             each plug-in's resources and descriptive answers
//   dvwine_runner import FOLDER MEDIA        DvImport opens, describes and refuses MEDIA's files
//   dvwine_runner transport FOLDER           DvDevice's posted messages (needs a display)
//   dvwine_runner feed FRAMES                DvFeed into Wine's null renderers
//   dvwine_runner compile FOLDER OUT FRAMES  compile requests against the recording stand-ins
//   dvwine_runner cycles COUNT MODULE...     each module loaded and freed COUNT times: no
//                                            handle and no memory kept
//   dvwine_runner entry PROBE                a server module's entry routine runs once per
//                                            attach and detach
//
// Prints a line per failed check and a tally per area; exits 0 when everything held.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/wine/compile_check.h"
#include "tests/wine/device_checks.h"
#include "tests/wine/feed_check.h"
#include "tests/wine/importer_checks.h"
#include "tests/wine/module_cycles.h"
#include "tests/wine/plugin_checks.h"
#include "tests/wine/registration_checks.h"

namespace {

int Usage() {
    fprintf(
        stderr,
        "usage: dvwine_runner registered MODULE | unregistered | plugins FOLDER |\n"
        "       import FOLDER MEDIA | transport FOLDER | feed FRAMES | compile FOLDER OUT FRAMES |\n"
        "       cycles COUNT MODULE... | entry PROBE\n");
    return 2;
}

int Frames(const char* text) {
    const int frames = atoi(text);
    return frames > 0 && frames <= 1000 ? frames : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const char* command = argv[1];
    if (strcmp(command, "registered") == 0 && argc == 3) return CheckFeedRegistered(argv[2]);
    if (strcmp(command, "unregistered") == 0 && argc == 2) return CheckFeedUnregistered();
    if (strcmp(command, "plugins") == 0 && argc == 3) return CheckPluginFolder(argv[2]);
    if (strcmp(command, "import") == 0 && argc == 4) return CheckImporterFiles(argv[2], argv[3]);
    if (strcmp(command, "transport") == 0 && argc == 3) return CheckDeviceTransportIn(argv[2]);
    if (strcmp(command, "feed") == 0 && argc == 3 && Frames(argv[2]) > 0)
        return CheckFeedInWineGraph(Frames(argv[2]));
    if (strcmp(command, "compile") == 0 && argc == 5 && Frames(argv[4]) > 0)
        return CheckCompileRequests(argv[2], argv[3], Frames(argv[4]));
    if (strcmp(command, "cycles") == 0 && argc >= 4 && atoi(argv[2]) > 0)
        return CheckModuleCycles(atoi(argv[2]), argc - 3, argv + 3);
    if (strcmp(command, "entry") == 0 && argc == 3) return CheckEntryRunsOnce(argv[2]);
    return Usage();
}
