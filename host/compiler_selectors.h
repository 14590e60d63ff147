// The selectors the host sends to a compiler's entry point, under this module's names.
#pragma once

#include <cstdint>

namespace host {

struct HostParams;

enum CompilerSelector : uint32_t {
    selStartup = 0,      // CompilerInfoRecord
    selShutdown = 1,     // no record
    selVideoFormat = 2,  // VideoFormatRecord, with a format index
    selAudioFormat = 3,  // AudioFormatRecord, with a format index
    selCompile = 8,      // CompileRecord
};

// The compiler's entry point: selector, the host's HostParams, the selector's record, a format
// index. Returns 0 when served.
typedef int32_t (*CompileEntryFn)(uint32_t selector, HostParams* hostParams, void* record,
                                  int32_t index);
inline constexpr char kCompileEntryName[] = "xCompileEntry";

}  // namespace host
