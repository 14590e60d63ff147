// dvhost import IN.avi: opens a file through the importer as the host does and shows what the
// host learns; writes frames as PNG or raw BGRA and the sound as WAV on request (import_outputs.h).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/dv_facts.h"
#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/cli/json_value.h"
#include "tools/dvhost/import/import_diagnosis.h"
#include "tools/dvhost/import/import_outputs.h"
#include "tools/dvhost/import/import_session.h"

namespace {

struct ImportOptions : ImportOutputs {
    std::string input;
    std::optional<int32_t> firstFrame;
    std::optional<int32_t> endFrame;  // one past the last
    bool json = false;
};

bool ParseRange(const std::string& text, ImportOptions* o, std::string* error) {
    const size_t colon = text.find(':');
    char* end = nullptr;
    const long first = colon == 0 ? 0 : std::strtol(text.c_str(), &end, 10);
    const bool firstOk = colon == 0 || (end == text.c_str() + (colon == std::string::npos ? text.size() : colon));
    if (!firstOk || first < 0 || first > INT32_MAX / 100) {
        *error = "--frames must be A:B (frames A to B-1), A, or A: (got '" + text + "')";
        return false;
    }
    o->firstFrame = int32_t(first);
    if (colon == std::string::npos) {
        o->endFrame = int32_t(first) + 1;
        return true;
    }
    const std::string rest = text.substr(colon + 1);
    if (rest.empty()) return true;
    const long last = std::strtol(rest.c_str(), &end, 10);
    if (*end != '\0' || last <= first || last > INT32_MAX / 100) {
        *error = "--frames A:B needs B above A (got '" + text + "')";
        return false;
    }
    o->endFrame = int32_t(last);
    return true;
}

bool ParseSize(const std::string& text, ImportOptions* o, std::string* error) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0 || w > 8192 ||
        h > 8192) {
        *error = "--size must be WxH, each from 1 to 8192 (got '" + text + "')";
        return false;
    }
    o->width = w;
    o->height = h;
    return true;
}

bool ParseOptions(const CommandLine& args, ImportOptions* o, std::string* error) {
    if (args.Positional().size() != 1) {
        *error = "usage: dvhost import IN.avi [--png DIR] [--raw FILE|-] [--wav FILE|-] [--frames A:B] [--size WxH] [--json]";
        return false;
    }
    o->input = args.Positional()[0];
    o->pngFolder = args.Value("png");
    o->rawPath = args.Value("raw");
    o->wavPath = args.Value("wav");
    o->json = args.Flag("json");
    o->progress = !args.Flag("quiet");
    if (auto size = args.Value("size"); size && !ParseSize(*size, o, error)) return false;
    if (auto range = args.Value("frames"); range && !ParseRange(*range, o, error)) return false;
    return CheckImportOutputs(*o, error);
}

void PrintFacts(std::FILE* report, const std::string& input, const ImportSession& session) {
    const ImportedFileFacts& f = session.Facts();
    std::fprintf(report, "%s (through %s)\n", input.c_str(), session.ImporterPath().c_str());
    std::fprintf(report, "  picture   %d x %d, %d bits\n", f.width, f.height, f.pixelDepth);
    std::fprintf(report, "  time base %d units per second, %d per frame\n", f.timeScale, f.unitsPerFrame);
    std::fprintf(report, "  duration  %d units: %d frames, %.3f s\n", f.videoDuration, f.FrameCount(),
                 f.timeScale > 0 ? double(f.videoDuration) / f.timeScale : 0.0);
    std::fprintf(report, "  sound     %d Hz, %d bits, %d units (%lld bytes)\n", f.audioRate, f.audioBits,
                 f.audioDuration, static_cast<long long>(f.SoundBytes()));
}

// What is on disk, not what was asked for: after a failure, the frames that landed whole and
// how much of the next one the raw output holds.
void PrintFramesWritten(std::FILE* report, const ImportOptions& o, const FramesWritten& written, int32_t first,
                        int32_t end) {
    const long long count = written.count;
    if (count == end - first) {
        std::fprintf(report, "  frames    %lld written (%d to %d) at %d x %d\n", count, first, end - 1, o.width,
                     o.height);
        return;
    }
    std::fprintf(report, "  frames    %lld of %d written", count, end - first);
    if (count > 0) std::fprintf(report, " (%d to %lld)", first, first + count - 1);
    std::fprintf(report, " at %d x %d\n", o.width, o.height);
    if (!o.rawPath) return;
    const long long frameBytes = 4LL * o.width * o.height;
    const long long part = written.rawBytes % frameBytes;
    std::fprintf(report, "  raw       %s holds %lld bytes: %lld whole frames", OutputName(*o.rawPath).c_str(),
                 static_cast<long long>(written.rawBytes), static_cast<long long>(written.rawBytes / frameBytes));
    if (part) std::fprintf(report, " and %lld bytes of the next", part);
    std::fprintf(report, "\n");
}

// Opens the file through the importer; false with the refusal said (and given as JSON when
// asked). A path that is no readable file is refused before the importer is asked (a FIFO would
// never answer); the importer's refusal codes are then put in words from the file itself.
bool OpenOrSayWhyNot(const CommandLine& args, const ImportOptions& o, ImportSession* session) {
    std::string error = WhyNotAFileToImport(o.input);
    if (error.empty()) {
        if (session->Open(PluginFolderOf(args), o.input, &error)) return true;
        if (session->OpenAnswer() > 0) {
            const std::string why = WhyImportRefused(o.input, session->OpenAnswer());
            if (!why.empty()) error = why + " (the importer answered " + std::to_string(session->OpenAnswer()) + ")";
        }
    }
    Diagnose("cannot import " + o.input + ": " + error);
    if (o.json) {
        JsonValue j = JsonValue::Object();
        j.Set("file", o.input).Set("ok", false).Set("openAnswer", session->OpenAnswer()).Set("error", error);
        std::fprintf(WritesToStandardOutput(o) ? stderr : stdout, "%s\n", j.Dump().c_str());
    }
    return false;
}

// What the import wrote, and what it could not.
struct ImportResult {
    int32_t first = 0;
    int32_t end = 0;
    FramesWritten frames;
    SoundWritten sound;
    ImportShortfall shortfall;
    std::string failure;  // empty when everything asked for was delivered
};

ImportResult WriteOutputs(ImportSession& session, const ImportOptions& o, int32_t first, int32_t end) {
    const ImportedFileFacts& f = session.Facts();
    ImportResult r;
    r.first = first;
    r.end = end;
    PictureAudit audit;
    if (o.pngFolder || o.rawPath || o.wavPath) audit.Read(o.input);
    if (o.pngFolder || o.rawPath) r.frames = WriteFrames(session, o, first, end);
    if (o.wavPath && r.frames.failure.empty()) {
        // The whole sound unless a range was asked for; then the sound of those frames.
        const bool ranged = o.firstFrame.has_value();
        auto byteOf = [&](int32_t frame) {
            return int64_t(frame) * f.unitsPerFrame * f.audioRate / f.timeScale * 4;
        };
        r.sound = WriteSound(session, o, ranged ? byteOf(first) : 0, ranged ? byteOf(end) : f.SoundBytes());
    }
    r.failure = !r.frames.failure.empty() ? r.frames.failure : r.sound.failure;
    r.shortfall = ShortfallOf(audit, o.pngFolder || o.rawPath, o.wavPath.has_value(), first, end);
    if (r.failure.empty()) r.failure = r.shortfall.text;
    return r;
}

void PrintImportResult(std::FILE* report, const ImportOptions& o, const ImportSession& session,
                       const ImportResult& r) {
    if (!o.json) {
        if (o.pngFolder || o.rawPath) PrintFramesWritten(report, o, r.frames, r.first, r.end);
        if (o.wavPath) std::fprintf(report, "  wav       %s, %lld bytes of sound\n", OutputName(*o.wavPath).c_str(),
                                    static_cast<long long>(r.sound.bytes));
        return;
    }
    JsonValue j = JsonValue::Object();
    j.Set("file", o.input).Set("ok", r.failure.empty()).Set("openAnswer", session.OpenAnswer());
    j.Set("importer", session.ImporterPath());
    j.Set("description", FactsJson(session.Facts()));
    if (o.pngFolder || o.rawPath) {
        JsonValue frameJson = JsonValue::Object().Set("first", r.first).Set("end", r.end);
        frameJson.Set("written", r.frames.count).Set("width", o.width).Set("height", o.height);
        if (o.pngFolder) frameJson.Set("pngFolder", *o.pngFolder);
        if (o.rawPath) frameJson.Set("raw", *o.rawPath).Set("rawBytes", r.frames.rawBytes);
        frameJson.Set("notDecoded", int64_t(r.shortfall.frames.size()));
        j.Set("frames", std::move(frameJson));
    }
    if (o.wavPath) {
        j.Set("sound", JsonValue::Object()
                           .Set("wav", *o.wavPath)
                           .Set("bytes", r.sound.bytes)
                           .Set("chunksNotRead", r.shortfall.soundChunks));
    }
    if (!r.failure.empty()) j.Set("error", r.failure);
    std::fprintf(report, "%s\n", j.Dump().c_str());
}

}  // namespace

int RunImport(const CommandLine& args) {
    ImportOptions o;
    std::string error;
    if (!ParseOptions(args, &o, &error)) {
        Diagnose(error);
        return kExitUsage;
    }
    ImportSession session;
    if (!OpenOrSayWhyNot(args, o, &session)) return kExitFailed;
    const int32_t frames = session.Facts().FrameCount();
    if (o.firstFrame && *o.firstFrame >= frames) {
        Diagnose("--frames starts at frame " + std::to_string(*o.firstFrame) + ", but " + o.input +
                 (frames > 0 ? " has " + std::to_string(frames) + " frames (0 to " + std::to_string(frames - 1) + ")"
                             : " has no frames"));
        return kExitUsage;
    }
    const int32_t first = std::min(o.firstFrame.value_or(0), frames);
    const int32_t end = std::max(first, std::min(o.endFrame.value_or(frames), frames));
    // Standard output may carry the frames or the sound; then everything said goes to stderr.
    std::FILE* report = WritesToStandardOutput(o) ? stderr : stdout;
    if (!o.json) PrintFacts(report, o.input, session);

    const ImportResult result = WriteOutputs(session, o, first, end);
    PrintImportResult(report, o, session, result);
    if (!result.failure.empty()) {
        Diagnose(result.failure);
        return kExitFailed;
    }
    return kExitOk;
}
