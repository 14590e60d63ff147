#include "compile/frame_pump.h"

#include "common/dv_facts.h"
#include "compile/host_frame_conversion.h"

namespace {

constexpr size_t kFramePixels = size_t(dv::kNtsc.width) * size_t(dv::kNtsc.height);

// Anything but S_OK leaves a hole in the file: a refusal, a delivery that copied nothing
// (S_FALSE: no picture or sound bytes reachable) or only part of what it was given.
bool DeliveryLost(HRESULT hr) { return hr != S_OK; }

}  // namespace

bool ResolveHostCallbacks(const host::HostParams* hostParams, HostCallbacks* callbacks) {
    if (!hostParams || !hostParams->hostFuncs) return false;
    const host::HostFuncs& funcs = *hostParams->hostFuncs;
    if (!funcs.audioFuncs || !funcs.videoFuncs || !funcs.memoryFuncs) return false;
    callbacks->renderAudio = funcs.audioFuncs->renderAudio;
    callbacks->renderVideoFrame = funcs.videoFuncs->renderVideoFrame;
    callbacks->allocBlock = funcs.memoryFuncs->allocBlock;
    return callbacks->renderAudio && callbacks->renderVideoFrame && callbacks->allocBlock;
}

bool PumpFrames(const HostCallbacks& host, host::CompileRecord* record, IDvFeedDeliver* feed,
                BYTE* frameBuffer) {
    const int32_t endFrame = record->endFrame;
    const int32_t compileId = record->compileId;
    int32_t frame = record->currentFrame;
    if (frame > endFrame) return true;

    // Everything that can fail is had before the first frame is asked for, so no failure
    // leaves a file with a picture and no sound. The block is the host's, one per run.
    void* audioBlock = nullptr;
    if (frame < endFrame) {
        audioBlock = host.allocBlock(host::kAudioBlockBytes);
        if (!audioBlock) return false;
    }
    for (;;) {
        void* hostFrame = nullptr;
        int32_t hostValue = 0;
        host::FrameReturnRecord frameReturn = {};
        const int32_t rendered =
            host.renderVideoFrame(frame, &hostFrame, &hostValue, &frameReturn, 0, compileId);
        if (frame == endFrame) return true;
        if (rendered != 0) {
            OutputDebugStringA("Stop! ");
            record->currentFrame = endFrame;
            return true;
        }
        if (!hostFrame) return false;  // the host said it rendered but gave no picture

        // The sound is asked for before the picture is handed over: a frame goes into the
        // file with both or with neither, so a run the host stops at its sound (a cancel)
        // writes as many pictures as sound blocks.
        int32_t frameCount = 1;
        int32_t byteCount = 0;
        if (host.renderAudio(frame, &frameCount, &byteCount, 0, audioBlock, compileId) != 0) {
            // The suite's own words, spelling and all: hosts' users know an export's end by them.
            OutputDebugStringA("\ncomp_CompilseDone! ");
            return true;
        }

        ConvertHostPixelsToRgb24(static_cast<const uint8_t*>(hostFrame), frameBuffer, kFramePixels);
        if (DeliveryLost(feed->DeliverVideoFrame(frameBuffer, dv::kRgb24FrameBytes, endFrame))) {
            return false;
        }
        if (DeliveryLost(feed->DeliverAudioBlock(static_cast<BYTE*>(audioBlock), byteCount,
                                                 endFrame))) {
            return false;
        }
        if (frameReturn.frameStatus == host::kFrameStatusLast) return true;

        ++frame;
        record->currentFrame = frame;
        if (frame > endFrame) return true;
    }
}
