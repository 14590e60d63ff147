// The host's side of a compiler plug-in, for the runner: HostParams and the service tables,
// a picture and a sound block for every frame that differ from frame to frame (so a lost,
// repeated or reordered frame shows), and a log of what the plug-in asked for. The procedures
// are plain functions, so one WineHost is live at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/compiler_records.h"
#include "host/host_services.h"

class WineHost {
public:
    WineHost();
    ~WineHost();
    WineHost(const WineHost&) = delete;
    WineHost& operator=(const WineHost&) = delete;

    host::HostParams* Params() { return &m_params; }
    static constexpr int32_t kCompileId = 0x2997;

    // The 32-bit host pixels of `frame` (B, G, R, X; bottom-up, no row gap) and what DvCompile
    // must hand DvFeed for them: the same pixels as 24-bit B, G, R.
    static std::vector<uint8_t> PictureOf(int32_t frame);
    static std::vector<uint8_t> Rgb24Of(int32_t frame);
    // The sound of `frame`: that frame's share of 32000 Hz 16-bit stereo, patterned bytes.
    static std::vector<uint8_t> SoundOf(int32_t frame);

    // What the plug-in asked for.
    std::vector<int32_t> allocSizes;
    std::vector<void*> allocated;
    std::vector<int32_t> pictureFrames;
    std::vector<int32_t> soundFrames;
    bool wrongCompileId = false;

private:
    static void* AllocBlock(int32_t bytes);
    static int32_t RenderVideoFrame(int32_t frame, void** frameAddress, int32_t* hostValue,
                                    host::FrameReturnRecord* frameReturn, int32_t reserved,
                                    int32_t compileId);
    static int32_t RenderAudio(int32_t frame, int32_t* frameCount, int32_t* byteCount,
                               int32_t reserved, void* audioBlock, int32_t compileId);
    static WineHost* s_active;

    std::vector<uint8_t> m_picture;
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    host::AudioFuncs m_audioFuncs{};
    host::VideoFuncs m_videoFuncs{};
    host::MemoryFuncs m_memoryFuncs{};
    host::HostFuncs m_hostFuncs{};
    host::HostParams m_params{};
};
