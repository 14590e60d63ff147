#include "platform/dvcam/deck_state_file.h"

#include "common/posix_io.h"

#include "platform/support/string_conversion.h"
#include "platform/support/state_file.h"

#include <dv_registry.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace dvcam {
namespace {

// A deck file is three short lines; anything far larger is not one.
constexpr off_t kMaxDeckStateBytes = 64 * 1024;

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

bool WriteWhole(int fd, const std::string& text) { return dvposix::WriteFull(fd, text.data(), text.size()); }

}  // namespace

std::string DeckStatePath(const std::u16string& devicePath) {
    const std::filesystem::path registry(DvRegistryPath());
    return (registry.parent_path() /
            ("dvcam-" + FileNamePart(dvsupport::Utf16ToUtf8(devicePath.c_str())) + ".deck"))
        .string();
}

bool ResolveDeckStatePath(const std::string& path, std::string* target, std::string* why) {
    return dvsupport::ResolveStateFile(path, target, why);
}

bool ReadDeckStateText(const std::string& target, std::string* text) {
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxDeckStateBytes) {
        ::close(fd);
        return false;
    }
    std::string bytes;
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = dvposix::ReadFull(fd, chunk, sizeof chunk);
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(chunk, size_t(n));
        if (size_t(n) < sizeof chunk) break;  // the end of the file
    }
    ::close(fd);
    if (ok) *text = std::move(bytes);
    return ok;
}

bool ParseDeckState(const std::string& text, DeckSnapshot* snapshot) {
    std::istringstream in(text);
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

std::string FormatDeckState(const DeckSnapshot& snapshot) {
    char text[160];
    std::snprintf(text, sizeof text, "track %.3f\nmode %ld\nsaved %lld\n", snapshot.tracks,
                  long(snapshot.mode), static_cast<long long>(snapshot.savedUnixMs));
    return text;
}

bool WriteDeckStateText(const std::string& target, const std::string& text) {
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) return false;
    ::fchmod(fd, 0644);
    bool ok = WriteWhole(fd, text);
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

int64_t UnixMillisecondsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace dvcam
