#include "tests/compile/fake_host.h"

#include <cstring>

#include "common/dv_facts.h"
#include "host/audio_block.h"

host::CompileRecord FakeHost::MakeCompileRecord(const char* path, int32_t start, int32_t end) const {
    host::CompileRecord record;
    std::memset(&record, 0, sizeof record);
    std::strncpy(record.outputPath, path, sizeof record.outputPath - 1);
    record.outputFileHandle = nullptr;
    record.currentFrame = start;
    record.endFrame = end;
    record.compileId = kCompileId;
    return record;
}

std::vector<uint8_t> FakeHost::SoundOf(int32_t frame) {
    const int32_t samples = dv::AudioSamplesInFrame(frame < 0 ? 0 : frame, 32000);
    std::vector<uint8_t> bytes(size_t(samples) * 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(frame * 7 + int(i));
    return bytes;
}

void* FakeHost::AllocBlock(int32_t bytes) {
    allocSizes.push_back(bytes);
    if (noMemory || bytes < 0) return nullptr;
    blocks_.emplace_back(new uint8_t[size_t(bytes) + 1]());
    blockSizes_.push_back(size_t(bytes));
    return blocks_.back().get();
}

int32_t FakeHost::RenderVideoFrame(const host::VideoFrameCall& call) {
    if (call.compileId != kCompileId) wrongCompileId = true;
    pictureFrames.push_back(call.frame);
    if (call.frame == failPictureAt) return 1;
    if (frame_.empty()) frame_.resize(size_t(dv::kHostFrameBytes));
    for (size_t i = 0; i < frame_.size(); i += 4) std::memcpy(&frame_[i], pixel, 4);
    *call.hostValue = 720 * 4;
    call.frameReturn->frameStatus = call.frame == lastFrameAt ? host::kFrameStatusLast : 0;
    *call.frameAddress = noPicture ? nullptr : frame_.data();
    return 0;
}

int32_t FakeHost::RenderAudio(const host::AudioCall& call) {
    if (call.compileId != kCompileId) wrongCompileId = true;
    soundFrames.push_back(call.frame);
    soundBlocksPassed.push_back(call.audioBlock);
    frameCountsPassed.push_back(*call.frameCount);
    if (call.frame == failSoundAt) return 1;
    const std::vector<uint8_t> sound = SoundOf(call.frame);
    std::memcpy(host::PrepareAudioBlock(call.audioBlock), sound.data(), sound.size());
    *call.byteCount = int32_t(sound.size());
    return 0;
}
