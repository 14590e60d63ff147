// The selectors the host sends to an importer's entry point, and what it answers.
#pragma once

#include <cstdint>

namespace host {

struct HostParams;

enum ImporterSelector : uint32_t {
    selImportStartup = 0,         // ImporterStartupRecord
    selImportShutdown = 1,
    selImportDescribeFile = 4,    // FileDescriptionRecord (fourth argument)
    selImportFrame = 5,           // file handle, FrameRequestRecord
    selImportAudio = 6,           // file handle, AudioRequestRecord
    selImportOpen = 7,            // address of the file-reference slot, OpenRequestRecord
    selImportClose = 8,           // address of the file-reference slot
    selImportIdle = 9,
    selImportDescribeFormat = 14, // format index, FormatDescriptionRecord
    selImportQuery15 = 15,        // fixed answer 1
    selImportQuery16 = 16,        // fixed answer 1
};

inline constexpr int32_t kImportServed = 0;
inline constexpr int32_t kImportFixedAnswer = 1;  // selectors 15 and 16
inline constexpr int32_t kImportNoUsableStream = 2;
inline constexpr int32_t kImportNotDv = 301;      // can't open, not DV, or no such format index

// The importer's entry point: selector, the host's HostParams, two selector-dependent words.
typedef int32_t (*ImportEntryFn)(uint32_t selector, HostParams* hostParams, void* third,
                                 void* fourth);
inline constexpr char kImportEntryName[] = "xImportEntry";

}  // namespace host
