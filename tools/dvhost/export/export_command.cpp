// dvhost export OUT.avi [--frames N] [--start S] [--video-in FILE] [--audio-in FILE] [--pad]
//                       [--json] [--quiet]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/dvhost/checks/file_check.h"
#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/export/export_job.h"
#include "tools/dvhost/export/export_options.h"
#include "tools/dvhost/export/staged_output.h"
#include "tools/dvhost/export/timeline_options.h"
#include "tools/dvhost/timeline/raw_picture_file.h"

namespace {

const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "interrupt";
    case SIGTERM: return "terminate signal";
    case SIGHUP: return "hang-up";
    default: return "signal";
    }
}

int CancelledExit(int signal) { return signal > 0 ? 128 + signal : kExitCancelled; }

// What a cut-short file holds, read from the file itself.
std::string HeldText(const FileCheck& check, int64_t start) {
    if (!check.readable) return "no complete file";
    const AviStreamSummary* video = check.summary.FirstOfType("vids");
    const AviStreamSummary* audio = check.summary.FirstOfType("auds");
    const int64_t pictures = video ? video->chunks : 0;
    std::string text = std::to_string(pictures) + " frames";
    const int64_t soundBytes = (dv::AudioSamplesBefore(start + pictures, kTimelineSampleRate) -
                                dv::AudioSamplesBefore(start, kTimelineSampleRate)) *
                               dv::kAudioBlockAlign;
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

// What the output path holds after an export that did not replace it.
std::string LeftText(const StagedOutput& staged, const std::string& output) {
    return staged.HadEarlierFile() ? output + " is left as it was" : "nothing was written to " + output;
}

// The plug-in replaces what it is given, so an input named as the output would be lost.
bool RefuseInputAsOutput(const ExportOptions& o, std::string* error) {
    const std::pair<const char*, const std::optional<std::string>*> inputs[] = {
        {"video-in", &o.videoIn}, {"audio-in", &o.audioIn}, {"from", &o.movie}};
    for (const auto& [name, path] : inputs) {
        std::error_code ec;
        if (*path && std::filesystem::equivalent(**path, o.output, ec)) {
            *error = "the output " + o.output + " is the --" + name + " file; refusing to overwrite it";
            return true;
        }
    }
    return false;
}

std::string RangeText(const Timeline& timeline) {
    return timeline.openLength ? "frames " + std::to_string(timeline.startFrame) + " to the end of the input"
                               : "frames " + std::to_string(timeline.startFrame) + " to " +
                                     std::to_string(int64_t(timeline.startFrame) + timeline.frameCount - 1);
}

// What an export's end means for its file and its answer.
struct ExportVerdict {
    bool cutShort = false;    // cancelled, or a file's input ended before the range did
    bool soundShort = false;  // a stream's sound ended before its pictures, without --pad
    bool ended = false;       // a stream gave the export its length
    bool succeeded = false;
    bool checkFile = false;   // there is a file to check and perhaps keep
    int64_t expected = 0;     // the frames the file must hold; -1 for whatever it holds
};

ExportVerdict JudgeExport(const ExportReport& report, const Timeline& timeline, const ExportOptions& o) {
    const ExportOutcome& outcome = report.outcome;
    ExportVerdict v;
    // An export cut short is held to what its file says; a stream's end is where it ended.
    v.cutShort = outcome.cancelled || (outcome.inputEnded && !timeline.openLength);
    // A stream's sound that ended before its pictures did is a range the inputs cannot fill,
    // refused as it is for files. Endless pictures (the built-in ones) end with the sound.
    v.soundShort = outcome.inputEnded && timeline.openLength && outcome.soundEnded && !o.pad &&
                   timeline.picture->FrameCount() != kEndlessSource;
    v.expected = timeline.frameCount;
    if (v.cutShort) v.expected = -1;
    if (outcome.inputEnded && timeline.openLength) v.expected = outcome.framesRendered;
    v.ended = outcome.inputEnded && timeline.openLength && !v.soundShort;
    v.succeeded = outcome.started && !v.cutShort && !v.soundShort && (report.Ok() || v.ended);
    v.checkFile = outcome.started && (v.succeeded || v.cutShort);
    return v;
}

ExportJob JobFor(const ExportOptions& o, const StagedOutput& staged, const Timeline& timeline) {
    ExportJob job;
    job.pluginFolder = o.pluginFolder;
    job.request.outputPath = staged.PartialPath();
    job.request.startFrame = timeline.startFrame;
    job.request.frameCount = timeline.frameCount;
    job.request.openLength = timeline.openLength;
    job.request.showProgress = !o.quiet;
    job.picture = timeline.picture.get();
    job.sound = timeline.sound.get();
    return job;
}

void PrintExportResult(const ExportOptions& o, const ExportJob& job, const ExportReport& report,
                       const Timeline& timeline, const ExportVerdict& v, const FileCheck& check, bool replaced) {
    const ExportOutcome& outcome = report.outcome;
    const int64_t written = replaced ? PicturesIn(check) : 0;
    if (o.json) {
        JsonValue j = report.ToJson(job.request);
        j.Set("output", o.output);
        if (v.ended) j.Set("ok", replaced).Set("error", JsonValue()).Set("frames", outcome.framesRendered);
        if (!replaced) j.Set("ok", false);
        if (v.soundShort) j.Set("error", ShortSoundRefusal(o, timeline, outcome.framesRendered));
        j.Set("replaced", replaced);
        j.Set("framesWritten", written);
        if (v.checkFile) j.Set("file", check.ToJson());
        std::printf("%s\n", j.Dump().c_str());
    } else if (v.succeeded && replaced && !o.quiet) {
        std::printf(
            "wrote %s: %lld frames (%d to %lld) of DV video with %d Hz stereo sound, "
            "%lld bytes, in %.2f s (%.1f frames/s)\n",
            o.output.c_str(), static_cast<long long>(written), timeline.startFrame,
            static_cast<long long>(int64_t(timeline.startFrame) + written - 1), kTimelineSampleRate,
            static_cast<long long>(check.summary.fileSize), outcome.seconds,
            outcome.seconds > 0 ? outcome.framesRendered / outcome.seconds : 0.0);
    }
}

// Says why an export that did not succeed wholly ended as it did; the command's exit status.
int ExitStatusOf(const ExportOptions& o, const ExportReport& report, const Timeline& timeline,
                 const ExportVerdict& v, const FileCheck& check, const StagedOutput& staged, bool replaced,
                 const std::string& replaceError) {
    const ExportOutcome& outcome = report.outcome;
    for (const std::string& p : check.problems) Diagnose("the exported file is wrong: " + p);
    if (!replaceError.empty()) {
        Diagnose(replaceError + "; " + LeftText(staged, o.output));
        return kExitFailed;
    }
    if (outcome.cancelled) {
        Diagnose(std::string("export cancelled by ") + SignalName(outcome.cancelSignal) + ": " +
                 (replaced ? o.output + " holds " + HeldText(check, timeline.startFrame)
                           : "the file was not complete; " + LeftText(staged, o.output)));
        return CancelledExit(outcome.cancelSignal);
    }
    if (v.soundShort) {
        Diagnose(ShortSoundRefusal(o, timeline, outcome.framesRendered) + "; " + LeftText(staged, o.output));
        return kExitUsage;
    }
    if (outcome.inputEnded && !timeline.openLength) {
        Diagnose("export stopped: " + outcome.error + "; " +
                 (replaced ? o.output + " holds " + HeldText(check, timeline.startFrame) + " of the " +
                                 std::to_string(timeline.frameCount) +
                                 " asked for (--pad fills the rest with black and silence)"
                           : "the file of what was done was not complete; " + LeftText(staged, o.output)));
        return kExitFailed;
    }
    if (!v.succeeded) {
        Diagnose("export failed: " + report.failure + "; " + LeftText(staged, o.output));
        return kExitFailed;
    }
    if (!replaced) {
        Diagnose("the exported file is not complete; " + LeftText(staged, o.output));
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int RunExport(const CommandLine& args) {
    ExportOptions o;
    std::string error;
    if (!ParseExportOptions(args, &o, &error)) {
        Diagnose(error);
        return kExitUsage;
    }
    if (RefuseInputAsOutput(o, &error)) {
        Diagnose(error);
        return kExitUsage;
    }
    // From here a stop signal is a cancel, also while an input is read up to --start.
    SayExportStopping(!o.quiet);
    InstallExportCancelHandler();
    StagedOutput staged;
    if (!staged.Open(o.output, &error)) {
        Diagnose(error);
        return kExitFailed;
    }
    const FilesRemovedOnQuit removedOnQuit(staged.PartialCString(), staged.LockCString());
    Timeline timeline;
    if (!TimelineFromOptions(o, &timeline, &error)) {
        if (ExportCancelRequested()) {
            Diagnose(std::string("export cancelled by ") + SignalName(ExportCancelSignal()) +
                     " before it began; " + LeftText(staged, o.output));
            return CancelledExit(ExportCancelSignal());
        }
        Diagnose(error);
        return kExitUsage;
    }
    const ExportJob job = JobFor(o, staged, timeline);
    if (!o.quiet) {
        Diagnose("exporting " + RangeText(timeline) + " (" + job.picture->Describe() + ", " +
                 job.sound->Describe() + ") to " + o.output);
    }

    const ExportReport report = RunExportJob(job);
    if (timeline.rawPicture && timeline.rawPicture->StreamEndedWithinAFrame() && !o.quiet) {
        Diagnose(timeline.rawPicture->Path() + " ends with a partial frame; it is left out");
    }
    const ExportVerdict verdict = JudgeExport(report, timeline, o);
    FileCheck check;
    if (verdict.checkFile) {
        check = CheckExportedFile(staged.PartialPath(), timeline.startFrame, verdict.expected, false);
    }
    // Only a complete file, of the range or of what was done before a stop, replaces the output.
    std::string replaceError;
    const bool replaced = verdict.checkFile && check.Ok() && staged.Commit(&replaceError);
    PrintExportResult(o, job, report, timeline, verdict, check, replaced);
    return ExitStatusOf(o, report, timeline, verdict, check, staged, replaced, replaceError);
}
