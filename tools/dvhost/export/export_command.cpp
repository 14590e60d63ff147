// dvhost export OUT.avi [--frames N] [--start S] [--video-in FILE] [--audio-in FILE] [--pad]
//                       [--json] [--quiet]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/export/export_job.h"
#include "tools/dvhost/checks/file_check.h"
#include "tools/dvhost/export/output_target.h"
#include "tools/dvhost/export/timeline_options.h"

namespace {

constexpr char kUsage[] =
    "usage: dvhost export OUT.avi [--frames N] [--start S] [--video-in FILE|-] [--audio-in FILE|-] "
    "[--pad] [--json] [--quiet]\n"
    "       dvhost export OUT.avi --from MOVIE [--frames N] [--start S] [--pad] [--json] [--quiet]";

const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "interrupt";
    case SIGTERM: return "terminate signal";
    case SIGHUP: return "hang-up";
    default: return "signal";
    }
}

// What a cut-short file holds, read from the file itself.
std::string HeldText(const FileCheck& check, int64_t start) {
    if (!check.readable) return "no complete file";
    const AviStreamSummary* video = check.summary.FirstOfType("vids");
    const AviStreamSummary* audio = check.summary.FirstOfType("auds");
    const int64_t pictures = video ? video->chunks : 0;
    std::string text = std::to_string(pictures) + " frames";
    const int64_t soundBytes = (dv::AudioSamplesBefore(start + pictures, 32000) -
                                dv::AudioSamplesBefore(start, 32000)) * dv::kAudioBlockAlign;
    if (audio && audio->bytes != soundBytes) {
        text += " of picture and " + std::to_string(audio->bytes) + " bytes of sound (the sound of " +
                std::to_string(pictures) + " frames is " + std::to_string(soundBytes) + ")";
    }
    return text;
}

int64_t PicturesIn(const FileCheck& check) {
    const AviStreamSummary* video = check.readable ? check.summary.FirstOfType("vids") : nullptr;
    return video ? video->chunks : 0;
}

}  // namespace

int RunExport(const CommandLine& args) {
    if (args.Positional().size() != 1) {
        Diagnose(kUsage);
        return kExitUsage;
    }
    const std::string& output = args.Positional()[0];
    // The plug-in replaces the output, so an input named as the output would be lost.
    for (const char* input : {"video-in", "audio-in", "from"}) {
        std::error_code ec;
        const auto path = args.Value(input);
        if (path && std::filesystem::equivalent(*path, output, ec)) {
            Diagnose("the output " + output + " is the --" + input + " file; refusing to overwrite it");
            return kExitUsage;
        }
    }
    std::string error;
    if (!CheckOutputTarget(output, &error)) {
        Diagnose(error);
        return kExitFailed;
    }
    Timeline timeline;
    if (!TimelineFromOptions(args, &timeline, &error)) {
        Diagnose(error);
        return kExitUsage;
    }
    const bool quiet = args.Flag("quiet");
    ExportJob job;
    job.pluginFolder = PluginFolderOf(args);
    job.request.outputPath = output;
    job.request.startFrame = timeline.startFrame;
    job.request.frameCount = timeline.frameCount;
    job.request.openLength = timeline.openLength;
    job.request.showProgress = !quiet;
    job.picture = timeline.picture.get();
    job.sound = timeline.sound.get();
    if (!quiet) {
        const std::string range =
            timeline.openLength
                ? "frames " + std::to_string(timeline.startFrame) + " to the end of the input"
                : "frames " + std::to_string(timeline.startFrame) + " to " +
                      std::to_string(int64_t(timeline.startFrame) + timeline.frameCount - 1);
        Diagnose("exporting " + range + " (" + job.picture->Describe() + ", " + job.sound->Describe() +
                 ") to " + output);
    }

    InstallExportCancelHandler();
    const ExportReport report = RunExportJob(job);
    const ExportOutcome& outcome = report.outcome;
    // An export cut short is held to what its file says; a stream's end is where it ended.
    const bool cutShort = outcome.cancelled || (outcome.inputEnded && !timeline.openLength);
    int64_t expected = timeline.frameCount;
    if (cutShort) expected = -1;
    if (outcome.inputEnded && timeline.openLength) expected = outcome.framesRendered;
    const bool ended = outcome.inputEnded && timeline.openLength;
    const bool succeeded = outcome.started && !cutShort && (report.Ok() || ended);
    FileCheck check;
    const bool checkFile = outcome.started && (succeeded || cutShort);
    if (checkFile) check = CheckExportedFile(output, timeline.startFrame, expected, false);
    const int64_t written = checkFile ? PicturesIn(check) : 0;

    if (args.Flag("json")) {
        JsonValue j = report.ToJson(job.request);
        if (ended) j.Set("ok", true).Set("error", JsonValue()).Set("frames", outcome.framesRendered);
        j.Set("framesWritten", written);
        if (checkFile) j.Set("file", check.ToJson());
        std::printf("%s\n", j.Dump().c_str());
    } else if (succeeded) {
        std::printf("wrote %s: %lld frames (%d to %lld) of DV video with 32000 Hz stereo sound, "
                    "%lld bytes, in %.2f s (%.1f frames/s)\n",
                    output.c_str(), static_cast<long long>(written), timeline.startFrame,
                    static_cast<long long>(int64_t(timeline.startFrame) + written - 1),
                    static_cast<long long>(check.summary.fileSize), outcome.seconds,
                    outcome.seconds > 0 ? outcome.framesRendered / outcome.seconds : 0.0);
    }
    if (outcome.cancelled) {
        Diagnose(std::string("export cancelled by ") + SignalName(outcome.cancelSignal) + ": " + output +
                 " holds " + HeldText(check, timeline.startFrame));
        for (const std::string& p : check.problems) Diagnose("the exported file is wrong: " + p);
        return outcome.cancelSignal > 0 ? 128 + outcome.cancelSignal : kExitCancelled;
    }
    if (outcome.inputEnded && !timeline.openLength) {
        Diagnose("export stopped: " + outcome.error + "; " + output + " holds " +
                 HeldText(check, timeline.startFrame) + " of the " + std::to_string(timeline.frameCount) +
                 " asked for (--pad fills the rest with black and silence)");
        return kExitFailed;
    }
    if (!succeeded) {
        Diagnose("export failed: " + report.failure);
        return kExitFailed;
    }
    if (!check.Ok()) {
        for (const std::string& p : check.problems) Diagnose("the exported file is wrong: " + p);
        return kExitFailed;
    }
    return kExitOk;
}
