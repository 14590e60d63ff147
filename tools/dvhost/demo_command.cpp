// dvhost demo: the main job. Registers DvFeed from the plug-in folder, exports the built-in
// timeline, reads the file back, imports it back through the importer and reports.
#include <cstdio>
#include <filesystem>

#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/device/device_demo.h"
#include "tools/dvhost/export/export_job.h"
#include "tools/dvhost/export/staged_output.h"
#include "tools/dvhost/checks/file_check.h"
#include "tools/dvhost/checks/import_back_check.h"
#include "tools/dvhost/plugins/server_registration.h"
#include "tools/dvhost/timeline/test_pattern_picture.h"
#include "tools/dvhost/timeline/tone_sound.h"

namespace {

constexpr char kDefaultDemoFile[] = "dvhost-demo.avi";
constexpr char kFeedModule[] = "DvFeed.ax";

void PrintImportBack(const ImportBackCheck& back) {
    if (!back.ran) return;
    if (!back.failure.empty()) {
        std::printf("  import    not read back: %s\n", back.failure.c_str());
        return;
    }
    std::printf("  import    %d frames at %d Hz described; pictures %.1f dB PSNR on average, worst %.1f dB "
                "(frame %d) over %d frames, %d out of place\n",
                back.describedFrames, back.describedRate, back.meanPsnr, back.worstPsnr, back.worstFrame,
                back.framesCompared, back.framesOutOfPlace);
    std::printf("  sound     imported %lld of %lld bytes, %s\n", static_cast<long long>(back.soundBytes),
                static_cast<long long>(back.soundBytesRendered),
                back.soundBytesDiffering == 0 ? "identical to the rendered tone"
                                              : ("differing, at most by " + std::to_string(back.maxSampleDifference)).c_str());
}

void PrintReport(const RegistrationResult& reg, const ExportJob& job, const std::string& output,
                 const ExportReport& exported, const FileCheck& check, const ImportBackCheck& back,
                 const DeviceDemoReport& device, bool ok) {
    std::printf("dvhost demo\n");
    std::printf("  register  %s: %s\n", reg.path.c_str(),
                reg.called ? HResultText(reg.hr).c_str() : reg.error.c_str());
    if (exported.outcome.started) {
        std::printf("  export    %d frames of the built-in timeline through %s: answered %d in %.2f s "
                    "(%.1f frames/s)\n",
                    job.request.frameCount, exported.compilerPath.c_str(), exported.outcome.result,
                    exported.outcome.seconds,
                    exported.outcome.seconds > 0 ? exported.outcome.framesRendered / exported.outcome.seconds : 0.0);
    } else if (!exported.failure.empty()) {
        std::printf("  export    not run: %s\n", exported.failure.c_str());
    }
    if (check.readable) {
        const AviStreamSummary* v = check.summary.FirstOfType("vids");
        const AviStreamSummary* a = check.summary.FirstOfType("auds");
        std::printf("  file      %s, %lld bytes, %d RIFF chunk(s)%s\n", output.c_str(),
                    static_cast<long long>(check.summary.fileSize), check.summary.riffCount,
                    check.summary.hasLegacyIndex ? ", indexed" : "");
        if (v) {
            std::printf("  video     %s %d x %d, %lld frames\n", v->handler.c_str(), v->width, v->height,
                        static_cast<long long>(v->chunks));
        }
        if (a) {
            std::printf("  sound     %u Hz, %u channels, %u bits, %lld bytes\n", a->sampleRate,
                        unsigned(a->channels), unsigned(a->bitsPerSample), static_cast<long long>(a->bytes));
        }
    }
    if (check.probe.available && check.probe.ok) {
        const ProbedStream* pv = check.probe.FirstOfType("video");
        const ProbedStream* pa = check.probe.FirstOfType("audio");
        std::printf("  ffprobe   video %s, %s frames; audio %s %s Hz\n",
                    pv ? pv->Field("codec_name").c_str() : "none",
                    pv ? pv->Field("nb_read_frames").c_str() : "0",
                    pa ? pa->Field("codec_name").c_str() : "none",
                    pa ? pa->Field("sample_rate").c_str() : "-");
    } else if (!check.probe.available) {
        std::printf("  ffprobe   not on PATH; checked with dvhost's own reader only\n");
    }
    PrintImportBack(back);
    for (const std::string& p : check.problems) std::printf("  problem   %s\n", p.c_str());
    device.Print();
    std::printf("  result    %s\n", ok ? "OK" : "FAILED");
}

}  // namespace

int RunDemo(const CommandLine& args) {
    if (!args.Positional().empty()) {
        Diagnose("usage: dvhost demo [--out FILE] [--frames N] [--json] [--quiet]");
        return kExitUsage;
    }
    std::optional<long long> frames;
    std::string error;
    if (!args.IntValue("frames", 1, 1000000, &frames, &error)) {
        Diagnose(error);
        return kExitUsage;
    }
    const bool json = args.Flag("json");
    const std::string folder = PluginFolderOf(args);

    const RegistrationResult reg =
        CallRegistration((std::filesystem::path(folder) / kFeedModule).string(), false);
    if (!reg.Ok()) Diagnose("cannot register DvFeed: " + reg.error);

    // As for an export: the earlier file at the path stays until a complete one replaces it.
    const std::string output = args.Value("out").value_or(kDefaultDemoFile);
    StagedOutput staged;
    if (!staged.Open(output, &error)) {
        Diagnose(error);
        return kExitFailed;
    }
    const FilesRemovedOnQuit removedOnQuit(staged.PartialCString(), staged.LockCString());
    TestPatternPicture picture;
    ToneSound sound;
    ExportJob job;
    job.pluginFolder = folder;
    job.request.outputPath = staged.PartialPath();
    job.request.frameCount = int32_t(frames.value_or(150));
    job.request.showProgress = !args.Flag("quiet");
    job.picture = &picture;
    job.sound = &sound;

    ExportReport exported;
    FileCheck check;
    if (reg.Ok()) {
        SayExportStopping(!args.Flag("quiet"));
        InstallExportCancelHandler();
        exported = RunExportJob(job);
        if (exported.outcome.started && (exported.Ok() || exported.outcome.cancelled)) {
            check = CheckExportedFile(job.request.outputPath, 0,
                                      exported.outcome.cancelled ? -1 : job.request.frameCount, true);
        }
    }
    std::string replaceError;
    const bool replaced = check.Ok() && staged.Commit(&replaceError);
    if (!replaceError.empty()) check.problems.push_back(replaceError);
    ImportBackCheck back;
    if (reg.Ok() && exported.Ok() && replaced) {
        back = ImportBack(folder, output, job.request.frameCount, &picture, &sound);
    }
    // The camcorder part runs after the export, also when that failed.
    const DeviceDemoReport device = RunDeviceDemo(folder);
    const bool ok = reg.Ok() && exported.Ok() && check.Ok() && back.Ok() && device.ok;

    if (json) {
        JsonValue j = JsonValue::Object();
        j.Set("ok", ok);
        j.Set("register", reg.ToJson());
        if (reg.Ok()) j.Set("export", exported.ToJson(job.request).Set("output", output));
        if (check.readable || !check.problems.empty()) j.Set("check", check.ToJson());
        if (back.ran) j.Set("importBack", back.ToJson());
        j.Set("device", device.ToJson());
        std::printf("%s\n", j.Dump().c_str());
    } else {
        PrintReport(reg, job, output, exported, check, back, device, ok);
    }
    if (exported.outcome.cancelled) return kExitCancelled;
    if (!exported.failure.empty()) Diagnose("export failed: " + exported.failure);
    return ok ? kExitOk : kExitFailed;
}
