// What the host asks a compiler before offering it to the user: start-up, every video and
// audio format it describes, shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/compiler_selectors.h"

struct CompilerDescription {
    struct VideoFormat {
        int32_t index = 0;
        uint32_t formatCode = 0;
        std::string formatName;
        int32_t width = 0;
        int32_t height = 0;
    };
    struct AudioFormat {
        int32_t index = 0;
        uint32_t formatCode = 0;
        int32_t sampleRate = 0;  // 0 when the plug-in gave no parameter block
    };

    int32_t startupResult = -1;
    uint32_t typeCode = 0;
    uint32_t subtypeCode = 0;
    std::string displayName;
    std::vector<VideoFormat> videoFormats;
    std::vector<AudioFormat> audioFormats;
    int32_t shutdownResult = -1;
};

CompilerDescription AskCompiler(host::CompileEntryFn entry);
