// dvhost import IN.avi: opens a file through the importer as the host does and shows what the
// host learns; writes frames as PNG or raw BGRA and the sound as WAV on request.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/dv_facts.h"
#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/import/import_diagnosis.h"
#include "tools/dvhost/import/import_session.h"
#include "tools/dvhost/cli/json_value.h"
#include "tools/dvhost/import/png_file.h"
#include "tools/dvhost/cli/progress_bar.h"
#include "tools/dvhost/import/wav_file.h"

namespace {

struct ImportOptions {
    std::string input;
    std::optional<std::string> pngFolder;
    std::optional<std::string> rawPath;
    std::optional<std::string> wavPath;
    int32_t width = dv::kNtsc.width;
    int32_t height = dv::kNtsc.height;
    std::optional<int32_t> firstFrame;
    std::optional<int32_t> endFrame;  // one past the last
    bool json = false;
    bool progress = true;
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
        *error = "usage: dvhost import IN.avi [--png DIR] [--raw FILE] [--wav FILE] [--frames A:B] [--size WxH] [--json]";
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
    return true;
}

// The host's bottom-up picture as raw BGRA, top row first, opaque.
void AppendTopDown(const std::vector<uint8_t>& bottomUp, int32_t width, int32_t height,
                   std::vector<uint8_t>* out) {
    out->resize(bottomUp.size());
    const size_t row = size_t(width) * 4;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* to = out->data() + size_t(y) * row;
        const uint8_t* from = bottomUp.data() + size_t(height - 1 - y) * row;
        for (size_t x = 0; x < row; x += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, from + x, 4);
            pixel |= 0xFF000000u;  // the fourth byte, alpha, opaque
            std::memcpy(to + x, &pixel, 4);
        }
    }
}

// The raw file written on a thread of its own, so that turning and writing one frame overlaps
// the import of the next, as a host's own writer would. Frames wait in a short queue; Push
// blocks while it is full.
class RawFrameWriter {
public:
    RawFrameWriter(std::FILE* file, int32_t width, int32_t height)
        : file_(file), width_(width), height_(height), thread_([this] { Run(); }) {}
    ~RawFrameWriter() { Finish(); }
    RawFrameWriter(const RawFrameWriter&) = delete;
    RawFrameWriter& operator=(const RawFrameWriter&) = delete;

    // Takes the frame, leaving in its place the buffer of one already written (or nothing), so
    // that a run of frames goes round a few buffers. False once a write has failed.
    bool Push(std::vector<uint8_t>* bottomUp) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return queue_.size() < kQueued || failed_; });
        if (failed_) return false;
        queue_.push_back(std::move(*bottomUp));
        bottomUp->clear();
        if (!written_.empty()) {
            bottomUp->swap(written_.back());
            written_.pop_back();
        }
        changed_.notify_all();
        return true;
    }
    // Writes what is queued and ends the thread; false when any write failed.
    bool Finish() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ending_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        return !failed_;
    }

private:
    static constexpr size_t kQueued = 3;

    void Run() {
        std::vector<uint8_t> topDown;
        for (;;) {
            std::vector<uint8_t> frame;
            {
                std::unique_lock<std::mutex> guard(lock_);
                changed_.wait(guard, [this] { return !queue_.empty() || ending_; });
                if (queue_.empty()) return;
                frame = std::move(queue_.front());
                queue_.pop_front();
                changed_.notify_all();
            }
            AppendTopDown(frame, width_, height_, &topDown);
            const bool wrote = std::fwrite(topDown.data(), 1, topDown.size(), file_) == topDown.size();
            std::lock_guard<std::mutex> guard(lock_);
            if (!wrote) {
                failed_ = true;
                queue_.clear();
                changed_.notify_all();
                return;
            }
            if (written_.size() < kQueued) written_.push_back(std::move(frame));
        }
    }

    std::FILE* file_;
    int32_t width_;
    int32_t height_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> queue_;
    std::vector<std::vector<uint8_t>> written_;  // buffers to hand back
    bool ending_ = false;
    bool failed_ = false;
    std::thread thread_;  // last: it starts once everything it uses is there
};

struct FramesWritten {
    int64_t count = 0;
    std::string failure;
};

FramesWritten WriteFrames(ImportSession& session, const ImportOptions& o, int32_t first, int32_t end) {
    FramesWritten done;
    FILE* raw = nullptr;
    if (o.rawPath) {
        raw = std::fopen(o.rawPath->c_str(), "wb");
        if (!raw) {
            done.failure = "cannot write " + *o.rawPath;
            return done;
        }
    }
    if (o.pngFolder) {
        std::error_code ec;
        std::filesystem::create_directories(*o.pngFolder, ec);
    }
    ProgressBar bar("import", end - first, o.progress);
    std::optional<RawFrameWriter> writer;
    if (raw) writer.emplace(raw, o.width, o.height);
    std::vector<uint8_t> pixels;
    for (int32_t k = first; k < end && done.failure.empty(); ++k) {
        session.Frame(k, o.width, o.height, &pixels);
        if (o.pngFolder) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06d.png", k);
            const std::string path = (std::filesystem::path(*o.pngFolder) / name).string();
            if (!WriteHostPicturePng(path, pixels.data(), o.width, o.height)) done.failure = "cannot write " + path;
        }
        if (writer && !writer->Push(&pixels)) done.failure = "cannot write " + *o.rawPath;
        ++done.count;
        bar.Update(done.count);
    }
    if (writer && !writer->Finish() && done.failure.empty()) done.failure = "cannot write " + *o.rawPath;
    bar.Finish(done.count);
    if (raw && std::fclose(raw) != 0 && done.failure.empty()) done.failure = "cannot write " + *o.rawPath;
    return done;
}

struct SoundWritten {
    int64_t bytes = 0;
    std::string failure;
};

// The sound of frames [first, end) in one-second stretches through the audio request.
SoundWritten WriteSound(ImportSession& session, const ImportOptions& o, int64_t startByte,
                        int64_t endByte) {
    SoundWritten done;
    const ImportedFileFacts& f = session.Facts();
    WavFile wav;
    if (!wav.Create(*o.wavPath, f.audioRate)) {
        done.failure = "cannot write " + *o.wavPath;
        return done;
    }
    const int64_t stretch = int64_t(f.audioRate) * 4;
    ProgressBar bar("sound", endByte - startByte, o.progress, "bytes");
    std::vector<uint8_t> bytes;
    for (int64_t at = startByte; at < endByte;) {
        const uint32_t count = uint32_t(std::min(stretch, endByte - at));
        session.Sound(at, count, &bytes);
        wav.Append(bytes.data(), bytes.size());
        done.bytes += int64_t(bytes.size());
        at += count;
        bar.Update(at - startByte);
        if (bytes.size() < count) break;  // the file's sound ends here
    }
    bar.Finish(endByte - startByte);
    if (!wav.Finish()) done.failure = "cannot write " + *o.wavPath;
    return done;
}

void PrintFacts(const std::string& input, const ImportSession& session) {
    const ImportedFileFacts& f = session.Facts();
    std::printf("%s (through %s)\n", input.c_str(), session.ImporterPath().c_str());
    std::printf("  picture   %d x %d, %d bits\n", f.width, f.height, f.pixelDepth);
    std::printf("  time base %d units per second, %d per frame\n", f.timeScale, f.unitsPerFrame);
    std::printf("  duration  %d units: %d frames, %.3f s\n", f.videoDuration, f.FrameCount(),
                f.timeScale > 0 ? double(f.videoDuration) / f.timeScale : 0.0);
    std::printf("  sound     %d Hz, %d bits, %d units (%lld bytes)\n", f.audioRate, f.audioBits,
                f.audioDuration, static_cast<long long>(f.SoundBytes()));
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
    // A path that is no readable file is refused before the importer is asked (a FIFO would
    // never answer); the importer's refusal codes are then put in words from the file itself.
    std::string notAFile = WhyNotAFileToImport(o.input);
    if (!notAFile.empty() || !session.Open(PluginFolderOf(args), o.input, &error)) {
        if (!notAFile.empty()) {
            error = notAFile;
        } else if (session.OpenAnswer() > 0) {
            const std::string why = WhyImportRefused(o.input, session.OpenAnswer());
            if (!why.empty()) error = why + " (the importer answered " + std::to_string(session.OpenAnswer()) + ")";
        }
        Diagnose("cannot import " + o.input + ": " + error);
        if (o.json) {
            JsonValue j = JsonValue::Object();
            j.Set("file", o.input).Set("ok", false).Set("openAnswer", session.OpenAnswer()).Set("error", error);
            std::printf("%s\n", j.Dump().c_str());
        }
        return kExitFailed;
    }
    const ImportedFileFacts& f = session.Facts();
    const int32_t frames = f.FrameCount();
    if (o.firstFrame && *o.firstFrame >= frames) {
        Diagnose("--frames starts at frame " + std::to_string(*o.firstFrame) + ", but " + o.input +
                 (frames > 0 ? " has " + std::to_string(frames) + " frames (0 to " + std::to_string(frames - 1) + ")"
                             : " has no frames"));
        return kExitUsage;
    }
    const int32_t first = std::min(o.firstFrame.value_or(0), frames);
    const int32_t end = std::max(first, std::min(o.endFrame.value_or(frames), frames));
    if (!o.json) PrintFacts(o.input, session);

    PictureAudit audit;
    if (o.pngFolder || o.rawPath || o.wavPath) audit.Read(o.input);
    FramesWritten written;
    if (o.pngFolder || o.rawPath) written = WriteFrames(session, o, first, end);
    SoundWritten sound;
    if (o.wavPath && written.failure.empty()) {
        // The whole sound unless a range was asked for; then the sound of those frames.
        const bool ranged = o.firstFrame.has_value();
        auto byteOf = [&](int32_t frame) {
            return int64_t(frame) * f.unitsPerFrame * f.audioRate / f.timeScale * 4;
        };
        sound = WriteSound(session, o, ranged ? byteOf(first) : 0, ranged ? byteOf(end) : f.SoundBytes());
    }
    std::string failure = !written.failure.empty() ? written.failure : sound.failure;
    const ImportShortfall shortfall = ShortfallOf(audit, o.pngFolder || o.rawPath, o.wavPath.has_value(), first, end);
    if (failure.empty()) failure = shortfall.text;

    if (o.json) {
        JsonValue j = JsonValue::Object();
        j.Set("file", o.input).Set("ok", failure.empty()).Set("openAnswer", session.OpenAnswer());
        j.Set("importer", session.ImporterPath());
        j.Set("description", FactsJson(f));
        if (o.pngFolder || o.rawPath) {
            JsonValue frameJson = JsonValue::Object().Set("first", first).Set("end", end);
            frameJson.Set("written", written.count).Set("width", o.width).Set("height", o.height);
            if (o.pngFolder) frameJson.Set("pngFolder", *o.pngFolder);
            if (o.rawPath) frameJson.Set("raw", *o.rawPath);
            frameJson.Set("notDecoded", int64_t(shortfall.frames.size()));
            j.Set("frames", std::move(frameJson));
        }
        if (o.wavPath) {
            j.Set("sound", JsonValue::Object().Set("wav", *o.wavPath).Set("bytes", sound.bytes).Set("chunksNotRead", shortfall.soundChunks));
        }
        if (!failure.empty()) j.Set("error", failure);
        std::printf("%s\n", j.Dump().c_str());
    } else {
        if (o.pngFolder || o.rawPath) {
            std::printf("  frames    %lld written (%d to %d) at %d x %d\n", static_cast<long long>(written.count),
                        first, end - 1, o.width, o.height);
        }
        if (o.wavPath) std::printf("  wav       %s, %lld bytes of sound\n", o.wavPath->c_str(),
                                   static_cast<long long>(sound.bytes));
    }
    if (!failure.empty()) {
        Diagnose(failure);
        return kExitFailed;
    }
    return kExitOk;
}
