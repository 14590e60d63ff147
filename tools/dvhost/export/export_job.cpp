#include "tools/dvhost/export/export_job.h"

#include <dshow.h>

#include <filesystem>

#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/plugins/compiler_plugin.h"
#include "feed/dvfeed_deliver.h"
#include "tools/dvhost/plugins/loaded_plugin.h"

namespace {

// Why an export the compiler refused could not be made, when the cause can be seen from here.
std::string ExplainRefusal(const std::vector<std::string>& writerMessages, const std::string& pluginFolder) {
    if (!writerMessages.empty()) {
        std::string text = "the file could not be written: " + writerMessages.front();
        for (size_t i = 1; i < writerMessages.size(); ++i) text += "; " + writerMessages[i];
        return text;
    }
    IBaseFilter* feed = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_DvFeedSource, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IBaseFilter, reinterpret_cast<void**>(&feed));
    if (feed) feed->Release();
    if (hr == REGDB_E_CLASSNOTREG) {
        return "the DvFeed source filter is not registered; run: dvhost register " +
               (std::filesystem::path(pluginFolder) / "DvFeed.ax").string();
    }
    if (FAILED(hr)) return "the DvFeed source filter cannot be created: " + HResultText(hr);
    return "the file could not be written completely (see DV_DEBUG=1 for the modules' messages)";
}

// The compiler must offer what the timeline renders: 720 x 480 pictures, 32000 Hz sound.
std::string CheckFormats(CompilerPlugin* compiler, HostSuite* suite) {
    host::VideoFormatRecord video = {};
    if (compiler->VideoFormat(0, &video) != 0) return "the compiler describes no video format";
    if (video.frameWidth != kPictureWidth || video.frameHeight != kPictureHeight) {
        return "the compiler writes " + std::to_string(video.frameWidth) + " x " +
               std::to_string(video.frameHeight) + " pictures; the timeline is 720 x 480";
    }
    host::AudioFormatRecord audio = {};
    if (compiler->AudioFormat(0, &audio) != 0) return "the compiler describes no audio format";
    int32_t* params = audio.audioParams;
    if (!params || suite->Memory().SizeOf(params) < 8 || params[1] != kTimelineSampleRate) {
        return "the compiler's sound is not " + std::to_string(kTimelineSampleRate) + " Hz";
    }
    return {};
}

}  // namespace

ExportReport RunExportJob(const ExportJob& job) {
    ExportReport report;
    LoadedPlugin plugin;
    std::string error;
    if (!OpenCompiler(job.pluginFolder, &plugin, &error)) {
        report.failure = error;
        return report;
    }
    report.compilerPath = plugin.path;

    HostSuite suite;
    CompilerPlugin compiler(CompileEntryOf(plugin.library), &suite);
    host::CompilerInfoRecord info = {};
    const int32_t started = compiler.Startup(&info);
    if (started != 0) {
        report.failure = "the compiler's start-up answered " + std::to_string(started);
        return report;
    }
    report.failure = CheckFormats(&compiler, &suite);
    if (report.failure.empty()) {
        ExportSession session(job.picture, job.sound);
        report.outcome = session.Run(&compiler, &suite, job.request);
        if (!report.outcome.started) {
            report.failure = report.outcome.error;
        } else if (report.outcome.sourceFailed) {
            report.failure = report.outcome.error;
        } else if (report.outcome.result != 0) {
            report.failure = "the compiler answered " + std::to_string(report.outcome.result) + ": " +
                             ExplainRefusal(report.outcome.writerMessages, job.pluginFolder);
        }
    }
    compiler.Shutdown();
    return report;
}

JsonValue ExportReport::ToJson(const ExportRequest& request) const {
    JsonValue j = JsonValue::Object();
    j.Set("ok", Ok());
    j.Set("output", request.outputPath);
    j.Set("compiler", compilerPath);
    j.Set("startFrame", request.startFrame);
    j.Set("frames", request.frameCount);
    j.Set("compileResult", outcome.started ? JsonValue(outcome.result) : JsonValue());
    j.Set("cancelled", outcome.cancelled);
    j.Set("framesRendered", outcome.framesRendered);
    j.Set("seconds", outcome.seconds);
    j.Set("framesPerSecond", outcome.seconds > 0 ? outcome.framesRendered / outcome.seconds : 0.0);
    if (!failure.empty()) j.Set("error", failure);
    return j;
}
