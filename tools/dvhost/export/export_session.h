// One export as the host runs it: the compile request over frames start .. start + frames - 1
// of a timeline, with the render callbacks served from a picture and a sound source. A frame's
// picture and sound are rendered together when its picture is asked for, so a stop (an
// interrupt, terminate or hang-up signal, an input that ends) refuses a picture request and
// the file holds whole frames of picture and sound, complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/dvhost/plugins/compiler_plugin.h"
#include "tools/dvhost/export/host_renderer.h"
#include "tools/dvhost/cli/progress_bar.h"
#include "tools/dvhost/export/render_ahead.h"
#include "tools/dvhost/timeline/timeline_sources.h"

struct ExportRequest {
    std::string outputPath;
    int32_t startFrame = 0;
    int32_t frameCount = 0;
    bool showProgress = true;
    // The timeline's length is a stream's: the export ends where its input does.
    bool openLength = false;
};

struct ExportOutcome {
    bool started = false;       // the compile request was sent
    int32_t result = -1;        // what the compile request answered
    bool cancelled = false;     // SIGINT, SIGTERM or SIGHUP
    int cancelSignal = 0;
    bool sourceFailed = false;  // a picture or sound could not be read
    bool inputEnded = false;    // a stream ended before the range did; `error` says where
    bool soundEnded = false;    // it was the sound, with the frame's picture there
    std::string error;          // why the export could not start, or the source's error
    int64_t framesRendered = 0;  // frames whose picture and sound were rendered
    int32_t finalCurrentFrame = 0;
    double seconds = 0;
    // What the platform's file writer told the debugger ("File writer: ..." lines).
    std::vector<std::string> writerMessages;
};

class ExportSession : public HostRenderer {
public:
    ExportSession(PictureSource* picture, SoundSource* sound) : picture_(picture), sound_(sound) {}

    ExportOutcome Run(CompilerPlugin* compiler, HostSuite* suite, const ExportRequest& request);

    int32_t RenderVideoFrame(int32_t frame, void** frameAddress,
                             host::FrameReturnRecord* frameReturn) override;
    int32_t RenderAudio(int32_t frame, int32_t* byteCount, void* audioBlock) override;

private:
    // Renders frame `frame` on this thread into hostFrame_ and soundFrame_: the way for a
    // request out of order. False with the failure noted.
    bool RenderHere(int32_t frame);
    // A source failed (or had ended): the stop the request answers with.
    // `pictured`: the frame's picture was rendered, and its sound failed.
    int32_t NoteFailure(bool ended, bool pictured, const std::string& error);

    PictureSource* picture_;
    SoundSource* sound_;
    HostSuite* suite_ = nullptr;
    ProgressBar* progress_ = nullptr;
    std::unique_ptr<RenderAhead> ahead_;
    const RenderAhead::Frame* aheadFrame_ = nullptr;  // the frame the compiler holds
    bool renderedHere_ = false;  // the sources were read on this thread: no rendering ahead
    std::vector<uint8_t> hostFrame_;    // a frame rendered here, or the end frame's
    std::vector<int16_t> soundFrame_;   // the sound rendered here with the last picture
    const int16_t* soundData_ = nullptr;  // the sound of soundFrameIndex_
    int32_t soundFrameIndex_ = -1;
    int32_t start_ = 0;
    int32_t end_ = 0;
    int64_t delivered_ = 0;
    bool cancelled_ = false;
    bool inputEnded_ = false;
    bool soundEnded_ = false;
    bool sourceFailed_ = false;
    std::string sourceError_;
};

// Installs the handlers of SIGINT, SIGTERM and SIGHUP that cancel a running export: the first
// asks for the cancel, the second is absorbed while the file is completed (and said so), the
// third ends dvhost at once, removing the files SetExportFilesToRemoveOnQuit named. SIGPIPE and
// SIGXFSZ are ignored: a closed output or a size limit is an error where it happens.
void InstallExportCancelHandler();
// Whether the first stop says so on standard error (not with --quiet); the later ones always do.
void SayExportStopping(bool say);
// The unfinished file and the lock a process that ends at once removes; the strings must stay
// valid until replaced (null: none).
void SetExportFilesToRemoveOnQuit(const char* partial, const char* lock);

// Names the files SetExportFilesToRemoveOnQuit removes while it lives: declared after what
// holds the names, so the handler never sees them freed.
class FilesRemovedOnQuit {
public:
    FilesRemovedOnQuit(const char* partial, const char* lock) { SetExportFilesToRemoveOnQuit(partial, lock); }
    ~FilesRemovedOnQuit() { SetExportFilesToRemoveOnQuit(nullptr, nullptr); }
    FilesRemovedOnQuit(const FilesRemovedOnQuit&) = delete;
    FilesRemovedOnQuit& operator=(const FilesRemovedOnQuit&) = delete;
};
bool ExportCancelRequested();
// The signal that asked for the cancel; 0 when none did.
int ExportCancelSignal();
// A cancel, or an export over while its input was still being read ahead: a read waiting on
// a quiet stream gives up.
bool ExportReadsAbandoned();
// Readable once a stop or the end of the export may have abandoned the reads: a read waiting on
// a stream polls it beside the stream. -1 before InstallExportCancelHandler.
int ExportReadWakeFd();
