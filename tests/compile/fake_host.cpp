#include "tests/compile/fake_host.h"

#include <cstring>

#include "common/dv_facts.h"
#include "host/audio_block.h"

FakeHost* FakeHost::active_ = nullptr;

FakeHost::FakeHost() {
    audioFuncs_.renderAudio = &FakeHost::RenderAudio;
    videoFuncs_.renderVideoFrame = &FakeHost::RenderVideoFrame;
    memoryFuncs_.allocBlock = &FakeHost::AllocBlock;
    hostFuncs_.audioFuncs = &audioFuncs_;
    hostFuncs_.videoFuncs = &videoFuncs_;
    hostFuncs_.memoryFuncs = &memoryFuncs_;
    params_.hostFuncs = &hostFuncs_;
    active_ = this;
}

FakeHost::~FakeHost() {
    if (active_ == this) active_ = nullptr;
}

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
    FakeHost* h = active_;
    if (!h) return nullptr;
    h->allocSizes.push_back(bytes);
    if (h->noMemory || bytes < 0) return nullptr;
    h->blocks_.emplace_back(new uint8_t[size_t(bytes) + 1]());
    h->blockSizes_.push_back(size_t(bytes));
    return h->blocks_.back().get();
}

int32_t FakeHost::RenderVideoFrame(int32_t frame, void** frameAddress, int32_t* hostValue,
                                   host::FrameReturnRecord* frameReturn, int32_t, int32_t compileId) {
    FakeHost* h = active_;
    if (!h) return 1;
    if (compileId != kCompileId) h->wrongCompileId = true;
    h->pictureFrames.push_back(frame);
    if (frame == h->failPictureAt) return 1;
    if (h->frame_.empty()) h->frame_.resize(size_t(dv::kHostFrameBytes));
    for (size_t i = 0; i < h->frame_.size(); i += 4) std::memcpy(&h->frame_[i], h->pixel, 4);
    *hostValue = 720 * 4;
    frameReturn->frameStatus = frame == h->lastFrameAt ? host::kFrameStatusLast : 0;
    *frameAddress = h->noPicture ? nullptr : h->frame_.data();
    return 0;
}

int32_t FakeHost::RenderAudio(int32_t frame, int32_t* frameCount, int32_t* byteCount, int32_t,
                              void* audioBlock, int32_t compileId) {
    FakeHost* h = active_;
    if (!h) return 1;
    if (compileId != kCompileId) h->wrongCompileId = true;
    h->soundFrames.push_back(frame);
    h->soundBlocksPassed.push_back(audioBlock);
    h->frameCountsPassed.push_back(*frameCount);
    if (frame == h->failSoundAt) return 1;
    const std::vector<uint8_t> sound = SoundOf(frame);
    std::memcpy(host::PrepareAudioBlock(audioBlock), sound.data(), sound.size());
    *byteCount = int32_t(sound.size());
    return 0;
}
