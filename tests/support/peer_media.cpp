#include "tests/support/peer_media.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/run_command.h"

namespace dvtest {
namespace {

struct PeerMedia {
    std::string folder;
    std::string problem;
};

// The generator locks the folder and does nothing when its marker is current; ctest's fixture
// has run it already, a test program run alone runs it here.
PeerMedia Make() {
    PeerMedia media;
    const std::string& folder = PeerMediaLocation();
    const CommandResult made =
        RunCommand("bash " + ShellQuote(DV_PEER_MEDIA_SCRIPT) + " " + ShellQuote(folder));
    std::ifstream marker(folder + "/complete");
    const bool complete = marker.good();
    if (made.exitCode == 0 && complete) {
        media.folder = folder;
    } else {
        media.problem = made.err.empty() ? "the peers' files were not made" : made.err;
    }
    return media;
}

const PeerMedia& Media() {
    static const PeerMedia media = Make();
    return media;
}

}  // namespace

// Without "..": dvgrab takes whatever follows the last dot of its output name as an extension.
const std::string& PeerMediaLocation() {
    static const std::string folder = [] {
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(DV_PEER_MEDIA_DIR, ec);
        return ec ? std::string(DV_PEER_MEDIA_DIR) : resolved.string();
    }();
    return folder;
}

bool PeerToolsRequired() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::string(ci) != "0" && std::string(ci) != "false";
}

const std::string& PeerMediaFolder() { return Media().folder; }
const std::string& PeerMediaProblem() { return Media().problem; }

}  // namespace dvtest
