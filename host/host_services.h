// The host's parameter block and the service tables a plug-in reaches through it. Every block
// belongs to the host; a plug-in only reads the procedure addresses and calls them on the
// host's thread. Offsets are the host's and hold 32-bit addresses, hence the 32-bit build.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "host records hold 32-bit addresses");

namespace host {

struct FrameReturnRecord;

// Renders timeline frame `frame`; stores the address of the rendered 720 x 480 frame of 32-bit
// pixels (bottom-up, no row gap) in *frameAddress. Returns 0 on success.
typedef int32_t (*RenderVideoFrameFn)(int32_t frame, void** frameAddress, int32_t* hostValue,
                                      FrameReturnRecord* frameReturn, int32_t reserved,
                                      int32_t compileId);
// Renders the sound of `frame` into audioBlock (host/audio_block.h) and stores its byte
// count in *byteCount. Returns 0 on success.
typedef int32_t (*RenderAudioFn)(int32_t frame, int32_t* frameCount, int32_t* byteCount,
                                 int32_t reserved, void* audioBlock, int32_t compileId);
// A new host-owned block of `bytes` bytes, or null.
typedef void* (*AllocBlockFn)(int32_t bytes);

// Memory services of the importer and device plug-ins.
typedef void (*ReleasePointerFn)(void* block);
typedef char** (*AllocateHandleFn)(int32_t bytes);  // a handle: a pointer to the block's address
typedef void (*ReleaseHandleFn)(char** handle);
typedef void* (*AllocatePointerFn)(int32_t bytes);
typedef HWND (*GetHostWindowFn)(void);

#pragma pack(push, 1)

struct AudioFuncs {
    RenderAudioFn renderAudio;
};
static_assert(offsetof(AudioFuncs, renderAudio) == 0);

struct VideoFuncs {
    RenderVideoFrameFn renderVideoFrame;
};
static_assert(offsetof(VideoFuncs, renderVideoFrame) == 0);

struct MemoryFuncs {
    AllocBlockFn allocBlock;
};
static_assert(offsetof(MemoryFuncs, allocBlock) == 0);

// The callback suite of the compiler.
struct HostFuncs {
    int32_t field0;
    AudioFuncs* audioFuncs;
    VideoFuncs* videoFuncs;
    int32_t field12;
    MemoryFuncs* memoryFuncs;
};
static_assert(offsetof(HostFuncs, audioFuncs) == 4);
static_assert(offsetof(HostFuncs, videoFuncs) == 8);
static_assert(offsetof(HostFuncs, memoryFuncs) == 16);
static_assert(sizeof(HostFuncs) == 20);

struct MemoryServices {
    int32_t field0;
    int32_t field4;
    int32_t field8;
    ReleasePointerFn releasePointer;
    AllocateHandleFn allocateHandle;
    int32_t field20;
    int32_t field24;
    ReleaseHandleFn releaseHandle;
    AllocatePointerFn allocatePointer;
};
static_assert(offsetof(MemoryServices, releasePointer) == 12);
static_assert(offsetof(MemoryServices, allocateHandle) == 16);
static_assert(offsetof(MemoryServices, releaseHandle) == 28);
static_assert(offsetof(MemoryServices, allocatePointer) == 32);
static_assert(sizeof(MemoryServices) == 36);

struct WindowServices {
    int32_t field0;
    GetHostWindowFn getHostWindow;
};
static_assert(offsetof(WindowServices, getHostWindow) == 4);

// Reached from HostParams + 8 (importer) or from the device record + 56.
struct HostServices {
    int32_t field0;
    MemoryServices* memoryServices;
    WindowServices* windowServices;
};
static_assert(offsetof(HostServices, memoryServices) == 4);
static_assert(offsetof(HostServices, windowServices) == 8);

// The host's standard parameter block, the second argument of every plug-in call.
struct HostParams {
    int32_t field0;
    HostFuncs* hostFuncs;
    HostServices* hostServices;
};
static_assert(offsetof(HostParams, hostFuncs) == 4);
static_assert(offsetof(HostParams, hostServices) == 8);

#pragma pack(pop)

}  // namespace host
