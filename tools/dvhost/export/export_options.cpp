/*
 * Copies the parsed command line into ExportOptions and stops at the first problem, leaving its
 * text in *error. Fields are stored before the conflict checks run, so a false return can leave *o
 * partly filled.
 */
#include "tools/dvhost/export/export_options.h"

#include <cstdint>

#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"

bool ParseExportOptions(const CommandLine& args, ExportOptions* o, std::string* error) {
    if (args.Positional().size() != 1) {
        *error = kExportUsage;
        return false;
    }
    o->output = args.Positional()[0];
    o->pluginFolder = PluginFolderOf(args);
    o->videoIn = args.Value("video-in");
    o->audioIn = args.Value("audio-in");
    o->movie = args.Value("from");
    std::optional<long long> start;
    std::optional<long long> frames;
    // The INT32_MAX bounds keep the int32_t casts below lossless; they do not limit start plus
    // frames, a sum ExportSession::Run checks on its request.
    if (!args.IntValue("start", 0, INT32_MAX, &start, error)) return false;
    if (!args.IntValue("frames", 1, INT32_MAX, &frames, error)) return false;
    o->startFrame = int32_t(start.value_or(0));
    if (frames) o->frames = int32_t(*frames);
    o->pad = args.Flag("pad");
    o->json = args.Flag("json");
    o->quiet = args.Flag("quiet");
    if (o->movie && (o->videoIn || o->audioIn)) {
        *error =
            "--from takes the pictures and the sound from the movie; leave out --video-in and --audio-in";
        return false;
    }
    if (o->videoIn && o->audioIn && *o->videoIn == "-" && *o->audioIn == "-") {
        *error = "--video-in and --audio-in cannot both read standard input";
        return false;
    }
    return true;
}
