// A host for the compiler's tests: HostParams and the service tables, with render callbacks
// that log every request and can be told to fail, to mark a frame as the last, or to hand out
// no memory. The tables serve the FakeHost made last: one is live at a time.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/compiler_records.h"
#include "host/host_services.h"
#include "host/host_wiring.h"

class FakeHost : public host::CompilerHost {
public:
    // A compile record for frames [start, end) to `path`, with this host's compile id.
    host::CompileRecord MakeCompileRecord(const char* path, int32_t start, int32_t end) const;

    // Behaviour.
    int32_t failPictureAt = INT32_MIN;  // renderVideoFrame answers 1 for this frame
    int32_t failSoundAt = INT32_MIN;    // renderAudio answers 1 for this frame
    int32_t lastFrameAt = INT32_MIN;    // frameStatus 3 for this frame
    bool noMemory = false;              // allocBlock answers null
    bool noPicture = false;             // renderVideoFrame answers 0 but gives no frame
    uint8_t pixel[4] = {10, 20, 30, 40};  // every host pixel: B, G, R, X

    // What the plug-in asked for.
    std::vector<int32_t> pictureFrames;
    std::vector<int32_t> soundFrames;
    std::vector<int32_t> allocSizes;
    std::vector<void*> soundBlocksPassed;
    std::vector<int32_t> frameCountsPassed;  // *frameCount as renderAudio saw it
    bool wrongCompileId = false;

    static constexpr int32_t kCompileId = 0x5151;
    // The sound bytes of `frame` as renderAudio writes them.
    static std::vector<uint8_t> SoundOf(int32_t frame);

private:
    void* AllocBlock(int32_t bytes) override;
    int32_t RenderVideoFrame(const host::VideoFrameCall& call) override;
    int32_t RenderAudio(const host::AudioCall& call) override;

    std::vector<uint8_t> frame_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    std::vector<size_t> blockSizes_;
};
