// The movie reader (--from) is a module of its own, loaded only when a movie is the timeline:
// FFmpeg's demuxers bring some forty libraries with them, which an export of the built-in or
// raw timeline need not carry in its resident memory.
#pragma once

#include <memory>
#include <string>

#include "tools/dvhost/timeline/timeline_sources.h"

// The module's one export: opens the movie at `path` as a picture and a sound source (both
// owned by the caller, both from the module, which stays loaded). False with `error` filled.
// FFmpeg's own messages are printed once each (a warning about every frame, once); `quiet`
// leaves only its errors.
extern "C" typedef bool (*OpenMovieFn)(const char* path, bool quiet, PictureSource** picture,
                                       SoundSource** sound, std::string* error);
inline constexpr char kOpenMovieName[] = "DvhostOpenMovie";
inline constexpr char kMovieModuleName[] = "dvhost_movie.so";

// Loads the module from the build's library folder (next to dvhost's own folder) and opens
// the movie.
bool OpenMovieSources(const std::string& path, bool quiet, std::unique_ptr<PictureSource>* picture,
                      std::unique_ptr<SoundSource>* sound, std::string* error);
