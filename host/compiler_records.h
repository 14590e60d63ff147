// The records the host passes to a compiler (export) plug-in, byte-packed with the host's
// offsets. Fields the plug-in neither reads nor writes are named for their offset.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "host records hold 32-bit addresses");

namespace host {

#pragma pack(push, 1)

// Filled at start-up: what the compiler writes and how the host lists it.
struct CompilerInfoRecord {
    int32_t field0;  // the host's
    uint32_t typeCode;
    uint32_t subtypeCode;
    int32_t field12;
    int32_t field16;
    int32_t field20;
    int32_t field24;
    int32_t field28;
    int32_t field32;  // the host's
    int32_t field36;
    char displayName[256];
    int32_t field296;
};
static_assert(offsetof(CompilerInfoRecord, typeCode) == 4);
static_assert(offsetof(CompilerInfoRecord, subtypeCode) == 8);
static_assert(offsetof(CompilerInfoRecord, field12) == 12);
static_assert(offsetof(CompilerInfoRecord, field16) == 16);
static_assert(offsetof(CompilerInfoRecord, field20) == 20);
static_assert(offsetof(CompilerInfoRecord, field24) == 24);
static_assert(offsetof(CompilerInfoRecord, field28) == 28);
static_assert(offsetof(CompilerInfoRecord, field32) == 32);
static_assert(offsetof(CompilerInfoRecord, field36) == 36);
static_assert(offsetof(CompilerInfoRecord, displayName) == 40);
static_assert(offsetof(CompilerInfoRecord, field296) == 296);
static_assert(sizeof(CompilerInfoRecord) == 300);

// The video settings of one output format; 32-bit fields sit at odd offsets.
struct VideoFormatRecord {
    int32_t field0;
    uint32_t formatCode;
    char formatName[256];
    uint8_t field264;
    int32_t field265;
    int32_t field269;
    int32_t field273;
    int32_t frameWidth;
    int32_t frameHeight;
    int32_t field285;  // a second width
    int32_t field289;  // a second height
    uint8_t field293;
    uint8_t field294;
    uint8_t field295[3];
    uint8_t field298;
};
static_assert(offsetof(VideoFormatRecord, formatCode) == 4);
static_assert(offsetof(VideoFormatRecord, formatName) == 8);
static_assert(offsetof(VideoFormatRecord, field265) == 265);
static_assert(offsetof(VideoFormatRecord, field269) == 269);
static_assert(offsetof(VideoFormatRecord, field273) == 273);
static_assert(offsetof(VideoFormatRecord, frameWidth) == 277);
static_assert(offsetof(VideoFormatRecord, frameHeight) == 281);
static_assert(offsetof(VideoFormatRecord, field285) == 285);
static_assert(offsetof(VideoFormatRecord, field289) == 289);
static_assert(offsetof(VideoFormatRecord, field293) == 293);
static_assert(offsetof(VideoFormatRecord, field294) == 294);
static_assert(offsetof(VideoFormatRecord, field295) == 295);
static_assert(offsetof(VideoFormatRecord, field298) == 298);
static_assert(sizeof(VideoFormatRecord) == 299);

// The audio settings of one output format. audioParams points to two 32-bit words: 8, then
// the sample rate in hertz.
struct AudioFormatRecord {
    int32_t field0;
    uint32_t formatCode;
    char field8[256];
    uint8_t field264;
    int32_t* audioParams;
};
static_assert(offsetof(AudioFormatRecord, formatCode) == 4);
static_assert(offsetof(AudioFormatRecord, audioParams) == 265);
static_assert(sizeof(AudioFormatRecord) == 269);

// The compile request: where to write and which frames.
struct CompileRecord {
    uint8_t field0[644];
    char outputPath[256];
    HANDLE outputFileHandle;  // the host's open handle on the output file; the plug-in closes it
    int32_t currentFrame;     // first frame, then the running frame index written back
    int32_t endFrame;
    int32_t compileId;        // opaque; handed back to the render callbacks
};
static_assert(offsetof(CompileRecord, outputPath) == 644);
static_assert(offsetof(CompileRecord, outputFileHandle) == 900);
static_assert(offsetof(CompileRecord, currentFrame) == 904);
static_assert(offsetof(CompileRecord, endFrame) == 908);
static_assert(offsetof(CompileRecord, compileId) == 912);
static_assert(sizeof(CompileRecord) == 916);

// Filled by the host during renderVideoFrame.
struct FrameReturnRecord {
    int32_t frameStatus;  // kFrameStatusLast marks the last frame to export
    int32_t field4;
    int32_t field8;
    int32_t field12;
    int32_t field16;
    int32_t field20;
};
static_assert(offsetof(FrameReturnRecord, frameStatus) == 0);
static_assert(sizeof(FrameReturnRecord) == 24);

inline constexpr int32_t kFrameStatusLast = 3;

#pragma pack(pop)

// The size of the sound block the compiler asks allocBlock for. renderAudio fills it as the
// host's memory is laid out: its first word holds the address of a word that holds the address
// of the sound bytes (a handle, since the host's memory is moveable).
inline constexpr int32_t kAudioBlockBytes = 9000;

}  // namespace host
