// What the host renders when a compiler asks during a compile request.
#pragma once

#include <cstdint>

#include "host/compiler_records.h"

class HostRenderer {
public:
    virtual ~HostRenderer() = default;
    // Stores the address of the rendered frame (720 x 480 pixels B, G, R, X, bottom-up) in
    // *frameAddress. 0 on success; non-zero stops the export.
    virtual int32_t RenderVideoFrame(int32_t frame, void** frameAddress,
                                     host::FrameReturnRecord* frameReturn) = 0;
    // Fills audioBlock as the host lays it out and stores the byte count. 0 on success.
    virtual int32_t RenderAudio(int32_t frame, int32_t* byteCount, void* audioBlock) = 0;
};
