// The host's side of the plug-in interface: HostParams, the callback suite and the service
// tables, filled as the host fills them, with the memory they hand out. The tables serve the
// suite that is alive: one per process.
#pragma once

#include <cstdint>

#include "host/host_services.h"
#include "host/host_wiring.h"
#include "tools/dvhost/plugins/host_memory.h"
#include "tools/dvhost/export/host_renderer.h"

class HostSuite : public host::CompilerHost {
public:
    HostMemory& Memory() { return memory_; }
    // The renderer that serves render requests carrying `compileId`; null to refuse them all.
    void SetRenderer(HostRenderer* renderer, int32_t compileId);

private:
    void* AllocBlock(int32_t bytes) override;
    int32_t RenderVideoFrame(const host::VideoFrameCall& call) override;
    int32_t RenderAudio(const host::AudioCall& call) override;

    HostMemory memory_;
    HostRenderer* renderer_ = nullptr;
    int32_t compileId_ = 0;
};
