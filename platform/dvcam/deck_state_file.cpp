#include "platform/dvcam/deck_state_file.h"

#include "platform/support/string_conversion.h"

#include <dv_registry.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dvcam {
namespace {

std::string FileNamePart(const std::string& devicePath) {
    const size_t cut = devicePath.find_last_of("#\\/");
    std::string part = cut == std::string::npos ? devicePath : devicePath.substr(cut + 1);
    if (part.empty()) part = "device";
    for (char& c : part) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) c = '_';
    }
    return part;
}

}  // namespace

std::string DeckStatePath(const std::u16string& devicePath) {
    const std::filesystem::path registry(DvRegistryPath());
    return (registry.parent_path() /
            ("dvcam-" + FileNamePart(dvsupport::Utf16ToUtf8(devicePath.c_str())) + ".deck"))
        .string();
}

bool ReadDeckState(const std::string& path, DeckSnapshot* snapshot) {
    std::ifstream in(path);
    if (!in) return false;
    DeckSnapshot read;
    bool haveTrack = false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name == "track") {
            haveTrack = bool(fields >> read.tracks) && read.tracks >= 0;
        } else if (name == "mode") {
            long mode = 0;
            if (fields >> mode) read.mode = LONG(mode);
        } else if (name == "saved") {
            long long ms = 0;
            if (fields >> ms) read.savedUnixMs = ms;
        }
    }
    if (!haveTrack) return false;
    *snapshot = read;
    return true;
}

bool WriteDeckState(const std::string& path, const DeckSnapshot& snapshot) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return false;
        char text[160];
        std::snprintf(text, sizeof text, "track %.3f\nmode %ld\nsaved %lld\n", snapshot.tracks,
                      long(snapshot.mode), static_cast<long long>(snapshot.savedUnixMs));
        out << text;
        if (!out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int64_t UnixMillisecondsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace dvcam
