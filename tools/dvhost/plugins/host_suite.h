// The host's side of the plug-in interface: HostParams, the callback suite and the service
// tables, filled as the host fills them, with the memory they hand out. The procedures are
// plain functions, so the suite that is alive is the one they serve: one per process.
#pragma once

#include <cstdint>

#include "host/host_services.h"
#include "tools/dvhost/plugins/host_memory.h"
#include "tools/dvhost/export/host_renderer.h"

class HostSuite {
public:
    HostSuite();
    ~HostSuite();
    HostSuite(const HostSuite&) = delete;
    HostSuite& operator=(const HostSuite&) = delete;

    host::HostParams* Params() { return &params_; }
    HostMemory& Memory() { return memory_; }
    // The renderer that serves render requests carrying `compileId`; null to refuse them all.
    void SetRenderer(HostRenderer* renderer, int32_t compileId);

private:
    static void* AllocBlock(int32_t bytes);
    static int32_t RenderVideoFrame(int32_t frame, void** frameAddress, int32_t* hostValue,
                                    host::FrameReturnRecord* frameReturn, int32_t reserved,
                                    int32_t compileId);
    static int32_t RenderAudio(int32_t frame, int32_t* frameCount, int32_t* byteCount,
                               int32_t reserved, void* audioBlock, int32_t compileId);

    static HostSuite* active_;

    HostMemory memory_;
    HostRenderer* renderer_ = nullptr;
    int32_t compileId_ = 0;
    host::AudioFuncs audioFuncs_{};
    host::VideoFuncs videoFuncs_{};
    host::MemoryFuncs memoryFuncs_{};
    host::HostFuncs hostFuncs_{};
    host::HostParams params_{};
};
