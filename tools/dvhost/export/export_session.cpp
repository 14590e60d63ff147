#include "tools/dvhost/export/export_session.h"

#include <windows.h>

#include <fcntl.h>
#include <unistd.h>

#include <dv_debug.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/export/output_target.h"

#include "host/audio_block.h"

namespace {

// Written by the stop signals' handler, read by any thread.
std::atomic<int> g_cancelSignal{0};
std::atomic<int> g_stopSignals{0};
std::atomic<bool> g_readsAbandoned{false};
// A byte here wakes a read waiting on a quiet stream (poll sees it at once).
int g_wakePipe[2] = {-1, -1};
// What a process that ends at once removes: the unfinished file and the lock.
std::atomic<const char*> g_partialFile{nullptr};
std::atomic<const char*> g_lockFile{nullptr};
std::atomic<bool> g_sayStopping{true};

// From the signal handler: write(2) only.
void Say(const char* text, size_t bytes) {
    if (write(STDERR_FILENO, text, bytes) < 0) {
        // Nobody to tell: standard error is closed.
    }
}

// The first stop cancels: the compiler then completes the file of what was done. Stops while
// it does are absorbed, and said so once; the third ends the process at once, and the output
// keeps the earlier file.
constexpr int kStopsToQuit = 3;
constexpr char kStopping[] = "dvhost: stopping; completing the file of what was done\n";
constexpr char kStillCompleting[] =
    "dvhost: still completing the file of what was done; a third signal ends dvhost at once without it\n";

void WakeWaitingReads() {
    if (g_wakePipe[1] < 0) return;
    const char byte = 1;
    // A full pipe has a wake-up in it already.
    if (write(g_wakePipe[1], &byte, 1) < 0) return;
}

void OnStopSignal(int signal) {
    const int savedErrno = errno;
    const int stops = g_stopSignals.fetch_add(1) + 1;
    if (stops == 1) {
        g_cancelSignal.store(signal);
        if (g_sayStopping.load()) Say(kStopping, sizeof kStopping - 1);
    } else if (stops < kStopsToQuit) {
        Say(kStillCompleting, sizeof kStillCompleting - 1);
    } else {
        if (const char* partial = g_partialFile.load()) unlink(partial);
        if (const char* lock = g_lockFile.load()) unlink(lock);
        _exit(128 + signal);
    }
    WakeWaitingReads();
    errno = savedErrno;
}

// Every stop the host can see ends the export through its render callbacks.
constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};
// A reader that closed standard output or error ends only the output, not the export; a file
// size limit is a write error the export reports, not the end of the process.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

constexpr int32_t kCompileId = 0x44560001;  // any value; it comes back with every render request
constexpr int32_t kRefused = 1;

constexpr char kWriterPrefix[] = "File writer: ";

int32_t SampleFramesOf(int64_t frame) {
    return dv::AudioSamplesInFrame(frame, kTimelineSampleRate);
}

// The lines of the debug channel that begin with `prefix`.
std::vector<std::string> LinesBeginning(const char* text, const char* prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text ? text : "");
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(prefix);
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
}

}  // namespace

void InstallExportCancelHandler() {
    if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wakePipe[0] = g_wakePipe[1] = -1;
    for (int signal : kCancelSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnStopSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int other : kCancelSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
    for (int ignored : kIgnoredSignals) std::signal(ignored, SIG_IGN);
}

void SayExportStopping(bool say) { g_sayStopping.store(say); }

void SetExportFilesToRemoveOnQuit(const char* partial, const char* lock) {
    g_partialFile.store(partial);
    g_lockFile.store(lock);
}

bool ExportCancelRequested() { return g_cancelSignal.load() != 0; }
int ExportCancelSignal() { return g_cancelSignal.load(); }
bool ExportReadsAbandoned() { return ExportCancelRequested() || g_readsAbandoned.load(); }
int ExportReadWakeFd() { return g_wakePipe[0]; }

ExportOutcome ExportSession::Run(CompilerPlugin* compiler, HostSuite* suite,
                                 const ExportRequest& request) {
    ExportOutcome outcome;
    if (request.outputPath.size() >= sizeof(host::CompileRecord::outputPath)) {
        outcome.error = "the path the compiler writes, " + request.outputPath +
                        ", is longer than the host's 255-byte field";
        return outcome;
    }
    if (request.startFrame < 0 || request.frameCount < 0 ||
        int64_t(request.startFrame) + request.frameCount > INT32_MAX) {
        outcome.error = "the frame range does not fit the host's 32-bit frame numbers";
        return outcome;
    }
    if (!CheckOutputTarget(request.outputPath, &outcome.error)) return outcome;
    // The host holds the output file open when it asks for the compile; the plug-in deletes
    // the old file and closes the handle. The open creates a new name but truncates nothing:
    // the old file is the plug-in's to replace.
    HANDLE file = CreateFileA(request.outputPath.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        outcome.error = "cannot create " + request.outputPath + ": " + Win32ErrorText(GetLastError());
        return outcome;
    }

    HostRecord<host::CompileRecord> record;
    std::memcpy(record.Get()->outputPath, request.outputPath.c_str(), request.outputPath.size() + 1);
    record.Get()->outputFileHandle = file;
    record.Get()->currentFrame = request.startFrame;
    record.Get()->endFrame = request.startFrame + request.frameCount;
    record.Get()->compileId = kCompileId;

    suite_ = suite;
    start_ = request.startFrame;
    end_ = record.Get()->endFrame;
    hostFrame_.clear();
    soundFrame_.assign(size_t(dv::kMaxAudioSamplesPerFrame32k) * 2, 0);
    ProgressBar progress("export", request.openLength ? 0 : request.frameCount, request.showProgress);
    progress_ = &progress;

    suite->SetRenderer(this, kCompileId);
    DvDebugChannelBegin();
    const auto started = std::chrono::steady_clock::now();
    outcome.started = true;
    outcome.result = compiler->Compile(record.Get());
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The compiler may have stopped early with frames of a stream still being read ahead:
    // nobody wants them, so a read that waits for more gives up.
    g_readsAbandoned.store(true);
    WakeWaitingReads();
    ahead_.reset();
    g_readsAbandoned.store(false);
    aheadFrame_ = nullptr;
    outcome.writerMessages = LinesBeginning(DvDebugChannelText(), kWriterPrefix);
    DvDebugChannelEnd();
    suite->SetRenderer(nullptr, 0);
    progress.Finish(delivered_);
    progress_ = nullptr;

    outcome.cancelled = cancelled_;
    outcome.cancelSignal = cancelled_ ? ExportCancelSignal() : 0;
    outcome.sourceFailed = sourceFailed_;
    outcome.inputEnded = inputEnded_;
    outcome.soundEnded = soundEnded_;
    if (sourceFailed_ || inputEnded_) outcome.error = sourceError_;
    outcome.framesRendered = delivered_;
    outcome.finalCurrentFrame = record.Get()->currentFrame;
    return outcome;
}

int32_t ExportSession::RenderVideoFrame(int32_t frame, void** frameAddress,
                                        host::FrameReturnRecord* frameReturn) {
    if (ExportCancelRequested()) {
        cancelled_ = true;
        return kRefused;
    }
    // The plug-in asks for the end frame too and does not use it: nothing to draw.
    if (frame >= start_ && frame < end_) {
        // The compiler asks for the frames in order from the first: from then on they are
        // rendered ahead of its requests. Until it asks, nothing of the input is read.
        if (!ahead_ && frame == start_ && !renderedHere_) {
            ahead_ = std::make_unique<RenderAhead>(picture_, sound_, start_, end_, &SampleFramesOf);
        }
        const RenderAhead::Frame* ahead = ahead_ ? ahead_->Take(frame) : nullptr;
        if (ahead) {
            aheadFrame_ = ahead;
            if (!ahead->ok) return NoteFailure(ahead->ended, ahead->pictured, ahead->error);
            soundData_ = ahead->sound.data();
            soundFrameIndex_ = frame;
            frameReturn->frameStatus = 0;
            *frameAddress = const_cast<uint8_t*>(ahead->pixels);
            return 0;
        }
        // Out of order, or past where the rendering ahead ended: the sources are ours again.
        if (ahead_) ahead_->Stop();
        aheadFrame_ = nullptr;
        if (!RenderHere(frame)) return kRefused;
    }
    frameReturn->frameStatus = 0;
    if (aheadFrame_) {
        *frameAddress = const_cast<uint8_t*>(aheadFrame_->pixels);
    } else {
        if (hostFrame_.empty()) hostFrame_.assign(size_t(kHostRowBytes) * kPictureHeight, 0);
        *frameAddress = hostFrame_.data();
    }
    return 0;
}

bool ExportSession::RenderHere(int32_t frame) {
    renderedHere_ = true;
    if (hostFrame_.empty()) hostFrame_.assign(size_t(kHostRowBytes) * kPictureHeight, 0);
    const int32_t samples = SampleFramesOf(frame);
    const bool pictured = picture_->Render(frame, hostFrame_.data());
    if (!pictured || !sound_->Render(frame, soundFrame_.data(), samples)) {
        NoteFailure(pictured ? sound_->Ended() : picture_->Ended(), pictured,
                    pictured ? sound_->Error() : picture_->Error());
        return false;
    }
    soundData_ = soundFrame_.data();
    soundFrameIndex_ = frame;
    return true;
}

int32_t ExportSession::NoteFailure(bool ended, bool pictured, const std::string& error) {
    sourceError_ = error;
    soundFrameIndex_ = -1;
    soundData_ = nullptr;
    if (ExportCancelRequested()) {  // a read the signal cut short
        cancelled_ = true;
        return kRefused;
    }
    (ended ? inputEnded_ : sourceFailed_) = true;
    soundEnded_ = ended && pictured;
    return kRefused;
}

int32_t ExportSession::RenderAudio(int32_t frame, int32_t* byteCount, void* audioBlock) {
    // The sound of a frame whose picture was rendered is always given, so a cancel leaves as
    // many frames of sound as of picture.
    if (frame < start_ || frame >= end_ || frame != soundFrameIndex_) return kRefused;
    const int32_t samples = dv::AudioSamplesInFrame(frame, kTimelineSampleRate);
    const size_t bytes = size_t(samples) * dv::kAudioBlockAlign;
    if (suite_->Memory().SizeOf(audioBlock) < host::AudioBlockLayout::kSoundOffset + bytes) return kRefused;

    uint8_t* sound = host::PrepareAudioBlock(audioBlock);
    std::memcpy(sound, soundData_, bytes);
    *byteCount = int32_t(bytes);
    ++delivered_;
    if (progress_) progress_->Update(delivered_);
    return 0;
}
