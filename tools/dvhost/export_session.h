// One export as the host runs it: the compile request over frames start .. start + frames - 1
// of a timeline, with the render callbacks served from a picture and a sound source. A SIGINT
// during the run makes the next render request fail, which ends the export early with the
// frames delivered so far in a complete file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler_plugin.h"
#include "host_renderer.h"
#include "progress_bar.h"
#include "timeline_sources.h"

struct ExportRequest {
    std::string outputPath;
    int32_t startFrame = 0;
    int32_t frameCount = 0;
    bool showProgress = true;
};

struct ExportOutcome {
    bool started = false;       // the compile request was sent
    int32_t result = -1;        // what the compile request answered
    bool cancelled = false;     // SIGINT
    bool sourceFailed = false;  // a picture or sound could not be read
    std::string error;          // why the export could not start, or the source's error
    int64_t framesRendered = 0;  // frames whose picture and sound were rendered
    int32_t finalCurrentFrame = 0;
    double seconds = 0;
};

class ExportSession : public HostRenderer {
public:
    ExportSession(PictureSource* picture, SoundSource* sound) : picture_(picture), sound_(sound) {}

    ExportOutcome Run(CompilerPlugin* compiler, HostSuite* suite, const ExportRequest& request);

    int32_t RenderVideoFrame(int32_t frame, void** frameAddress,
                             host::FrameReturnRecord* frameReturn) override;
    int32_t RenderAudio(int32_t frame, int32_t* byteCount, void* audioBlock) override;

private:
    PictureSource* picture_;
    SoundSource* sound_;
    HostSuite* suite_ = nullptr;
    ProgressBar* progress_ = nullptr;
    std::vector<uint8_t> hostFrame_;
    int32_t start_ = 0;
    int32_t end_ = 0;
    int64_t delivered_ = 0;
    bool cancelled_ = false;
    bool sourceFailed_ = false;
    std::string sourceError_;
};

// Installs the SIGINT handler that cancels a running export (a second SIGINT ends dvhost).
void InstallExportCancelHandler();
bool ExportCancelRequested();
