/*
 * Answers a plug-in's callbacks, passing render requests to the current renderer and memory
 * requests to the host's memory. Requests that do not fit the current compile are refused with 1
 * before the renderer sees them.
 */
#include "tools/dvhost/plugins/host_suite.h"

void HostSuite::SetRenderer(HostRenderer* renderer, int32_t compileId) {
    renderer_ = renderer;
    compileId_ = compileId;
}

void* HostSuite::AllocBlock(int32_t bytes) { return memory_.Alloc(bytes); }

int32_t HostSuite::RenderVideoFrame(const host::VideoFrameCall& call) {
    if (!renderer_ || call.compileId != compileId_ || !call.frameAddress || !call.frameReturn) return 1;
    // Optional output, cleared only once the request has been accepted.
    if (call.hostValue) *call.hostValue = 0;
    return renderer_->RenderVideoFrame(call.frame, call.frameAddress, call.frameReturn);
}

int32_t HostSuite::RenderAudio(const host::AudioCall& call) {
    if (!renderer_ || call.compileId != compileId_ || !call.byteCount || !call.audioBlock) return 1;
    // One frame of sound per request is all the host renders.
    if (call.frameCount && *call.frameCount != 1) return 1;
    return renderer_->RenderAudio(call.frame, call.byteCount, call.audioBlock);
}
