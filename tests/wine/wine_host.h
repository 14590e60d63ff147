// The host's side of a compiler plug-in, for the runner: HostParams and the service tables,
// a picture and a sound block for every frame that differ from frame to frame (so a lost,
// repeated or reordered frame shows), and a log of what the plug-in asked for. The tables serve
// the WineHost made last: one is live at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/compiler_records.h"
#include "host/host_services.h"
#include "host/host_wiring.h"

class WineHost : public host::CompilerHost {
public:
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
    void* AllocBlock(int32_t bytes) override;
    int32_t RenderVideoFrame(const host::VideoFrameCall& call) override;
    int32_t RenderAudio(const host::AudioCall& call) override;

    std::vector<uint8_t> m_picture;
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
};
