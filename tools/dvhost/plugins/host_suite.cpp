#include "tools/dvhost/plugins/host_suite.h"

HostSuite* HostSuite::active_ = nullptr;

HostSuite::HostSuite() {
    audioFuncs_.renderAudio = &HostSuite::RenderAudio;
    videoFuncs_.renderVideoFrame = &HostSuite::RenderVideoFrame;
    memoryFuncs_.allocBlock = &HostSuite::AllocBlock;
    hostFuncs_.audioFuncs = &audioFuncs_;
    hostFuncs_.videoFuncs = &videoFuncs_;
    hostFuncs_.memoryFuncs = &memoryFuncs_;
    params_.hostFuncs = &hostFuncs_;
    active_ = this;
}

HostSuite::~HostSuite() {
    if (active_ == this) active_ = nullptr;
}

void HostSuite::SetRenderer(HostRenderer* renderer, int32_t compileId) {
    renderer_ = renderer;
    compileId_ = compileId;
}

void* HostSuite::AllocBlock(int32_t bytes) {
    return active_ ? active_->memory_.Alloc(bytes) : nullptr;
}

int32_t HostSuite::RenderVideoFrame(int32_t frame, void** frameAddress, int32_t* hostValue,
                                    host::FrameReturnRecord* frameReturn, int32_t,
                                    int32_t compileId) {
    if (!active_ || !active_->renderer_ || compileId != active_->compileId_ || !frameAddress ||
        !frameReturn) {
        return 1;
    }
    if (hostValue) *hostValue = 0;
    return active_->renderer_->RenderVideoFrame(frame, frameAddress, frameReturn);
}

int32_t HostSuite::RenderAudio(int32_t frame, int32_t* frameCount, int32_t* byteCount, int32_t,
                               void* audioBlock, int32_t compileId) {
    if (!active_ || !active_->renderer_ || compileId != active_->compileId_ || !byteCount ||
        !audioBlock) {
        return 1;
    }
    // One frame of sound per request is all the host renders.
    if (frameCount && *frameCount != 1) return 1;
    return active_->renderer_->RenderAudio(frame, byteCount, audioBlock);
}
