/*
 * Answers a plug-in's requests with pictures and sound computed from the frame number alone, so
 * the expected bytes can be computed again afterwards. The render calls log the requested frame
 * before they produce data. A foreign compile id is only flagged, and the request is still served.
 */
#include "tests/wine/wine_host.h"

#include <cstring>

#include "common/dv_facts.h"
#include "host/audio_block.h"

std::vector<uint8_t> WineHost::PictureOf(int32_t frame) {
    const int32_t width = dv::kNtsc.width, height = dv::kNtsc.height;
    std::vector<uint8_t> pixels(size_t(dv::kHostFrameBytes));
    uint8_t* p = pixels.data();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Each value wraps at 256 and moves differently per frame: pixel (0, 0) of frame 1 is
            // 3, 5, 1, 0xA4.
            p[0] = uint8_t(x + frame * 3);
            p[1] = uint8_t(y + frame * 5);
            p[2] = uint8_t(x ^ y ^ frame);
            p[3] = uint8_t(0xA5 ^ frame);  // the fourth byte, which the export drops
            p += 4;
        }
    }
    return pixels;
}

std::vector<uint8_t> WineHost::Rgb24Of(int32_t frame) {
    const std::vector<uint8_t> host = PictureOf(frame);
    std::vector<uint8_t> rgb(size_t(dv::kRgb24FrameBytes));
    // Copies three bytes of every four: host bytes 4 to 6 land at 3 to 5.
    for (size_t i = 0, j = 0; i < host.size(); i += 4, j += 3) std::memcpy(&rgb[j], &host[i], 3);
    return rgb;
}

std::vector<uint8_t> WineHost::SoundOf(int32_t frame) {
    const int32_t samples = dv::AudioSamplesInFrame(frame, 32000);
    std::vector<uint8_t> bytes(size_t(samples) * size_t(dv::kAudioBlockAlign));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(frame * 7 + int(i) * 13);
    return bytes;
}

// Blocks come zeroed and stay owned by m_blocks, so the pointers last as long as this object. A
// negative size is refused and not logged.
void* WineHost::AllocBlock(int32_t bytes) {
    if (bytes < 0) return nullptr;
    allocSizes.push_back(bytes);
    m_blocks.emplace_back(new uint8_t[size_t(bytes) + 1]());
    allocated.push_back(m_blocks.back().get());
    return m_blocks.back().get();
}

int32_t WineHost::RenderVideoFrame(const host::VideoFrameCall& call) {
    if (call.compileId != kCompileId) wrongCompileId = true;
    pictureFrames.push_back(call.frame);
    // The caller receives a pointer, not a copy, so the pixels are kept in a member. The next
    // request replaces them.
    m_picture = PictureOf(call.frame);
    *call.hostValue = dv::kNtsc.width * 4;
    call.frameReturn->frameStatus = 0;
    *call.frameAddress = m_picture.data();
    return 0;
}

int32_t WineHost::RenderAudio(const host::AudioCall& call) {
    if (call.compileId != kCompileId) wrongCompileId = true;
    soundFrames.push_back(call.frame);
    const std::vector<uint8_t> sound = SoundOf(call.frame);
    // The sound must fit behind the block's header. This is checked before the block is touched,
    // and a misfit returns nonzero.
    if (size_t(host::kAudioBlockBytes) < sound.size() + host::AudioBlockLayout::kSoundOffset) return 1;
    uint8_t* bytes = host::PrepareAudioBlock(call.audioBlock);
    std::memcpy(bytes, sound.data(), sound.size());
    *call.byteCount = int32_t(sound.size());
    return 0;
}
