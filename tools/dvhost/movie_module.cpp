#include "movie_module.h"

#include <dlfcn.h>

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

bool OpenMovieSources(const std::string& path, std::unique_ptr<PictureSource>* picture,
                      std::unique_ptr<SoundSource>* sound, std::string* error) {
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
    const bool opened = open(path.c_str(), &p, &s, error);
    picture->reset(p);
    sound->reset(s);
    return opened;
}
