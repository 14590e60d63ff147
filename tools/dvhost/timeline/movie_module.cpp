#include "tools/dvhost/timeline/movie_module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <system_error>

namespace {

std::string ModulePath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return kMovieModuleName;
    return (exe.parent_path().parent_path() / "lib" / kMovieModuleName).string();
}

}  // namespace

bool OpenMovieSources(const std::string& path, bool quiet, std::unique_ptr<PictureSource>* picture,
                      std::unique_ptr<SoundSource>* sound, std::string* error) {
    // The picture and the sound each read the file from its start.
    if (path == "-") {
        *error =
            "--from cannot read standard input: the pictures and the sound each read the movie from its "
            "start, which a pipe gives once; save the movie to a file, or pipe raw frames to --video-in - "
            "(ffmpeg -i MOVIE -vf scale=720:480 -pix_fmt bgra -f rawvideo -)";
        return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "--from reads a movie file; " + path + " is not a regular file (a pipe cannot be read twice)";
        return false;
    }
    const std::string module = ModulePath();
    // Kept loaded for the process's life: the sources' code lives in it.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        *error = "cannot read movies: " + std::string(why ? why : module);
        return false;
    }
    auto open = reinterpret_cast<OpenMovieFn>(dlsym(handle, kOpenMovieName));
    if (!open) {
        *error = "cannot read movies: " + module + " does not export " + kOpenMovieName;
        return false;
    }
    PictureSource* p = nullptr;
    SoundSource* s = nullptr;
    const bool opened = open(path.c_str(), quiet, &p, &s, error);
    picture->reset(p);
    sound->reset(s);
    return opened;
}
