// The sound block that the compiler obtains through allocBlock and the host's renderAudio fills,
// laid out as the host lays out its moveable memory: the block's first 32-bit word holds the
// address of its second word, which holds the address of the sound bytes; these follow at once.
// The compiler hands the block on as it is; the host and its stand-ins fill it through here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

struct AudioBlockLayout {
    static constexpr size_t kHandleOffset = 4;  // word 0 points here
    static constexpr size_t kSoundOffset = 8;   // the word at kHandleOffset points here
};

// Writes the two address words into `block` and answers where the sound bytes go. The block
// must hold AudioBlockLayout::kSoundOffset bytes more than the sound.
inline uint8_t* PrepareAudioBlock(void* block) {
    auto* bytes = static_cast<uint8_t*>(block);
    uint8_t* handle = bytes + AudioBlockLayout::kHandleOffset;
    uint8_t* sound = bytes + AudioBlockLayout::kSoundOffset;
    *reinterpret_cast<uint8_t**>(bytes) = handle;
    *reinterpret_cast<uint8_t**>(handle) = sound;
    return sound;
}

// The sound bytes of a filled block, found through its two address words.
inline const uint8_t* AudioBlockSound(const void* block) {
    const uint8_t* handle = *static_cast<const uint8_t* const*>(block);
    return *reinterpret_cast<const uint8_t* const*>(handle);
}

}  // namespace host
