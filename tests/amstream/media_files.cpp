#include "tests/amstream/media_files.h"

#include "common/dv_facts.h"

#include "tests/support/folder_lock.h"
#include "tests/support/peer_media.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>

namespace amstreamtest {
namespace {

using dvtest::RunCommand;
using dvtest::ShellQuote;

dvtest::TempDir& Scratch() {
    static dvtest::TempDir folder;  // removed as the test process ends
    return folder;
}

// The media are the peers' files, made once per build by their generator; ffmpeg's decodes of
// them are made here, once per build too: every test process (ctest runs each case in its own)
// finds them in the build folder, made by the first one under a file lock, and the marker of a
// whole set tells the next ones to reuse it.
std::string MediaFolder() { return dvtest::PeerMediaFolder(); }

// The build's own folder for the files this suite builds by hand.
std::string OwnFolder() {
    std::string folder = std::string(DV_TEST_BIN_DIR) + "/../testdata";
    mkdir(folder.c_str(), 0755);
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved)) folder = resolved;
    folder += "/amstream";
    mkdir(folder.c_str(), 0755);
    return folder;
}

std::string MediaFile_(const std::string& name) { return MediaFolder() + "/" + name; }

bool g_complete = false;  // the marker of a whole earlier set of decodes is there: reuse it

bool Exists(const std::string& path) {
    struct stat info;
    return g_complete && stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

struct Library {
    std::string problem;
    std::string raw48;
    std::map<std::string, MediaFile> files;
};

bool Run(const std::string& command, std::string* problem) {
    dvtest::CommandResult result = RunCommand(command);
    if (result.exitCode == 0) return true;
    *problem = command + ": " + result.err;
    return false;
}

// ffmpeg's decode of every picture and its extraction of the sound.
bool AddReference(MediaFile* file, std::string* problem) {
    const std::string pictures = file->path + ".bgr";
    const std::string sound = file->path + ".pcm";
    if ((!Exists(pictures) || !Exists(sound)) &&
        !Run("ffmpeg -v error -y -i " + ShellQuote(file->path) +
                 " -map 0:v -f rawvideo -pix_fmt bgr24 " + ShellQuote(pictures) +
                 " -map 0:a -f s16le -c:a pcm_s16le " + ShellQuote(sound),
             problem))
        return false;
    file->picturesPath = pictures;
    file->sound = ReadWhole(sound);
    struct stat info;
    file->frames = stat(pictures.c_str(), &info) == 0 ? static_cast<int>(info.st_size / kFrameBytes) : 0;
    if (file->frames == 0 || file->sound.empty()) {
        *problem = "no reference decode of " + file->path;
        return false;
    }
    return true;
}

bool Add(Library& lib, const std::string& name, int rate) {
    MediaFile file;
    file.name = name;
    file.path = MediaFile_(name + ".avi");
    file.sampleRate = rate;
    if (!AddReference(&file, &lib.problem)) return false;
    lib.files[name] = std::move(file);
    return true;
}

Library& Files() {
    static Library* lib = [] {
        auto* made = new Library;
        if (Scratch().Path().empty()) {
            made->problem = "no scratch folder";
            return made;
        }
        if (MediaFolder().empty()) {
            made->problem = dvtest::PeerMediaProblem();
            return made;
        }
        dvtest::FolderLock lock(MediaFile_("amstream-lock"));
        made->raw48 = MediaFile_("raw48.dv");
        struct stat marker;
        g_complete = stat(MediaFile_("amstream-complete").c_str(), &marker) == 0;
        const bool ok = Add(*made, "type2-48k", 48000) && Add(*made, "type2-32k", 32000) &&
                        Add(*made, "type1-48k", 48000) && Add(*made, "type2-odml", 48000) &&
                        Add(*made, "type2-dvgrab", 48000);
        if (!ok && made->problem.empty()) made->problem = "making the reference decodes failed";
        if (ok && !g_complete) WriteWhole(MediaFile_("amstream-complete"), "1");
        return made;
    }();
    return *lib;
}

const MediaFile& Named(const std::string& name) {
    static const MediaFile missing;
    auto it = Files().files.find(name);
    return it == Files().files.end() ? missing : it->second;
}

}  // namespace

const std::string& MediaFilesProblem() { return Files().problem; }
const MediaFile& Type2At48k() { return Named("type2-48k"); }
const MediaFile& Type2At32k() { return Named("type2-32k"); }
const MediaFile& Type1At48k() { return Named("type1-48k"); }
const MediaFile& Type2OpenDml() { return Named("type2-odml"); }
const MediaFile& Type2ByDvgrab() { return Named("type2-dvgrab"); }
const std::string& RawDvPath() { return Files().raw48; }

const std::string& MediaFile::Pictures() const {
    if (!picturesRead_) {
        pictures_ = ReadWhole(picturesPath);
        picturesRead_ = true;
    }
    return pictures_;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ScratchFile(const std::string& name) { return Scratch().File(name); }

std::string CachedFile(const std::string& name) { return OwnFolder() + "/" + name; }

}  // namespace amstreamtest
