#include "export_session.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "host/audio_block.h"

namespace {

std::atomic<bool> g_cancelRequested{false};

void OnInterrupt(int) { g_cancelRequested.store(true); }

constexpr int32_t kCompileId = 0x44560001;  // any value; it comes back with every render request
constexpr int32_t kRefused = 1;

}  // namespace

void InstallExportCancelHandler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool ExportCancelRequested() { return g_cancelRequested.load(); }

ExportOutcome ExportSession::Run(CompilerPlugin* compiler, HostSuite* suite,
                                 const ExportRequest& request) {
    ExportOutcome outcome;
    if (request.outputPath.size() >= sizeof(host::CompileRecord::outputPath)) {
        outcome.error = "the output path is longer than the host's 255-byte field";
        return outcome;
    }
    if (request.startFrame < 0 || request.frameCount < 0 ||
        int64_t(request.startFrame) + request.frameCount > INT32_MAX) {
        outcome.error = "the frame range does not fit the host's 32-bit frame numbers";
        return outcome;
    }
    // The host holds the output file open when it asks for the compile; the plug-in deletes
    // the old file and closes the handle.
    HANDLE file = CreateFileA(request.outputPath.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        outcome.error = "cannot create " + request.outputPath + " (error " +
                        std::to_string(GetLastError()) + ")";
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
    hostFrame_.assign(size_t(kHostRowBytes) * kPictureHeight, 0);
    ProgressBar progress("export", request.frameCount, request.showProgress);
    progress_ = &progress;

    suite->SetRenderer(this, kCompileId);
    const auto started = std::chrono::steady_clock::now();
    outcome.started = true;
    outcome.result = compiler->Compile(record.Get());
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    suite->SetRenderer(nullptr, 0);
    progress.Finish(delivered_);
    progress_ = nullptr;

    outcome.cancelled = cancelled_;
    outcome.sourceFailed = sourceFailed_;
    if (sourceFailed_) outcome.error = sourceError_;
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
    if (frame >= start_ && frame < end_ && !picture_->Render(frame, hostFrame_.data())) {
        sourceFailed_ = true;
        sourceError_ = picture_->Error();
        return kRefused;
    }
    frameReturn->frameStatus = 0;
    *frameAddress = hostFrame_.data();
    return 0;
}

int32_t ExportSession::RenderAudio(int32_t frame, int32_t* byteCount, void* audioBlock) {
    if (ExportCancelRequested()) {
        cancelled_ = true;
        return kRefused;
    }
    if (frame < 0) return kRefused;
    const int32_t samples = dv::AudioSamplesInFrame(frame, kTimelineSampleRate);
    const size_t bytes = size_t(samples) * dv::kAudioBlockAlign;
    if (suite_->Memory().SizeOf(audioBlock) < host::AudioBlockLayout::kSoundOffset + bytes) return kRefused;

    uint8_t* sound = host::PrepareAudioBlock(audioBlock);
    if (!sound_->Render(frame, reinterpret_cast<int16_t*>(sound), samples)) {
        sourceFailed_ = true;
        sourceError_ = sound_->Error();
        return kRefused;
    }
    *byteCount = int32_t(bytes);
    ++delivered_;
    if (progress_) progress_->Update(delivered_);
    return 0;
}
