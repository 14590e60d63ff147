// dvhost export OUT.avi [--frames N] [--start S] [--video-in FILE] [--audio-in FILE] [--json]
#include <cstdio>
#include <filesystem>

#include "command_line.h"
#include "commands.h"
#include "export_job.h"
#include "file_check.h"
#include "timeline_options.h"

int RunExport(const CommandLine& args) {
    if (args.Positional().size() != 1) {
        Diagnose("usage: dvhost export OUT.avi [--frames N] [--start S] [--video-in FILE] "
                 "[--audio-in FILE] [--json]");
        return kExitUsage;
    }
    // The host truncates the output before the compile starts, so an input named as the
    // output would be lost.
    for (const char* input : {"video-in", "audio-in"}) {
        std::error_code ec;
        const auto path = args.Value(input);
        if (path && std::filesystem::equivalent(*path, args.Positional()[0], ec)) {
            Diagnose("the output " + args.Positional()[0] + " is the --" + input + " file; refusing to overwrite it");
            return kExitUsage;
        }
    }
    Timeline timeline;
    std::string error;
    if (!TimelineFromOptions(args, &timeline, &error)) {
        Diagnose(error);
        return kExitUsage;
    }
    ExportJob job;
    job.pluginFolder = PluginFolderOf(args);
    job.request.outputPath = args.Positional()[0];
    job.request.startFrame = timeline.startFrame;
    job.request.frameCount = timeline.frameCount;
    job.request.showProgress = !args.Flag("quiet");
    job.picture = timeline.picture.get();
    job.sound = timeline.sound.get();
    Diagnose("exporting frames " + std::to_string(timeline.startFrame) + " to " +
             std::to_string(int64_t(timeline.startFrame) + timeline.frameCount - 1) + " (" +
             job.picture->Describe() + ", " + job.sound->Describe() + ") to " + job.request.outputPath);

    InstallExportCancelHandler();
    const ExportReport report = RunExportJob(job);
    // A cancelled export is checked for a whole file, not for its count.
    const int64_t written = report.outcome.cancelled ? -1 : timeline.frameCount;
    FileCheck check;
    const bool checkFile = report.outcome.started && (report.Ok() || report.outcome.cancelled);
    if (checkFile) check = CheckExportedFile(job.request.outputPath, timeline.startFrame, written, false);

    if (args.Flag("json")) {
        JsonValue j = report.ToJson(job.request);
        if (checkFile) j.Set("file", check.ToJson());
        std::printf("%s\n", j.Dump().c_str());
    } else if (report.Ok()) {
        std::printf("wrote %s: %lld frames (%d to %lld) of DV video with 32000 Hz stereo sound, "
                    "%lld bytes, in %.2f s (%.1f frames/s)\n",
                    job.request.outputPath.c_str(), static_cast<long long>(timeline.frameCount),
                    timeline.startFrame,
                    static_cast<long long>(int64_t(timeline.startFrame) + timeline.frameCount - 1),
                    static_cast<long long>(check.summary.fileSize), report.outcome.seconds,
                    report.outcome.seconds > 0 ? report.outcome.framesRendered / report.outcome.seconds : 0.0);
    }
    if (report.outcome.cancelled) {
        Diagnose("export cancelled after " + std::to_string(report.outcome.framesRendered) +
                 " frames; " + job.request.outputPath + " holds them");
        return kExitCancelled;
    }
    if (!report.Ok()) {
        Diagnose("export failed: " + report.failure);
        return kExitFailed;
    }
    if (!check.Ok()) {
        for (const std::string& p : check.problems) Diagnose("the exported file is wrong: " + p);
        return kExitFailed;
    }
    return kExitOk;
}
