/*
 * Turns one byte string into a run of importer requests: the bytes go to the scratch file, the
 * file is opened, and what the describe request reports picks the positions read before the close.
 * One static host record carries the calls, and its allocation callbacks keep the set of live
 * blocks that ImporterFuzzLiveBlocks counts. Start-up has to come before the first input and
 * shutdown after the last.
 */
#include "tests/import/importer_fuzz_target.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "host/host_services.h"
#include "host/importer_records.h"
#include "host/importer_selectors.h"

extern "C" int32_t xImportEntry(uint32_t selector, host::HostParams* hostParams, void* third, void* fourth);

namespace {

// Per input: frames at two sizes, sound stretches of at most a chunk and a half.
constexpr int kFrameBudget = 5;
constexpr uint32_t kSoundStretch = 38400;

std::set<void*>& Blocks() {
    static std::set<void*> blocks;
    return blocks;
}
// Zero bytes still yields a one-byte block, so the caller gets a real, counted pointer; a negative
// size is refused with null.
void* AllocatePointer(int32_t bytes) {
    if (bytes < 0) return nullptr;
    void* p = std::calloc(1, bytes ? size_t(bytes) : 1);
    if (p) Blocks().insert(p);
    return p;
}
void ReleasePointer(void* block) {
    Blocks().erase(block);
    std::free(block);
}

// params points at services and services at memory inside the same object, so a copied Host would
// still lead to the original's tables.
struct Host {
    host::MemoryServices memory{};
    host::HostServices services{};
    host::HostParams params{};
    Host() {
        memory.allocatePointer = &AllocatePointer;
        memory.releasePointer = &ReleasePointer;
        services.memoryServices = &memory;
        params.hostServices = &services;
    }
    int32_t Call(uint32_t selector, void* third, void* fourth) { return xImportEntry(selector, &params, third, fourth); }
};

Host& TheHost() {
    static Host h;
    return h;
}

void ReadFrame(void* handle, int32_t position, int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    host::FrameRequestRecord r;
    std::memset(&r, 0, sizeof r);
    r.width = width;
    r.height = height;
    r.rowBytes = width * 4;
    r.pixels = pixels.data();
    r.bufferBytes = uint32_t(pixels.size());
    r.position = position;
    TheHost().Call(host::selImportFrame, handle, &r);
}

void ReadSound(void* handle, int32_t start, uint32_t count) {
    std::vector<uint8_t> bytes(count ? count : 1);
    host::AudioRequestRecord r;
    std::memset(&r, 0, sizeof r);
    r.start = start;
    r.count = count;
    r.buffer = bytes.data();
    TheHost().Call(host::selImportAudio, handle, &r);
}

}  // namespace

void ImporterFuzzStartup() {
    std::vector<uint8_t> startup(64);
    TheHost().Call(host::selImportStartup, startup.data(), nullptr);
}

void ImporterFuzzShutdown() { TheHost().Call(host::selImportShutdown, nullptr, nullptr); }

size_t ImporterFuzzLiveBlocks() { return Blocks().size(); }

bool FuzzImporterRequests(const uint8_t* data, size_t size, const std::string& scratch) {
    {
        // The inner scope closes the stream, so the bytes have left its buffer before the open
        // request reads the file.
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    host::OpenRequestRecord open;
    std::memset(&open, 0, sizeof open);
    if (scratch.size() >= sizeof open.path) return false;
    std::memcpy(open.path, scratch.c_str(), scratch.size() + 1);
    void* slot = nullptr;
    if (TheHost().Call(host::selImportOpen, &slot, &open) != host::kImportServed) return false;

    host::FileDescriptionRecord d;
    std::memset(&d, 0, sizeof d);
    TheHost().Call(host::selImportDescribeFile, nullptr, &d);
    const int32_t units = d.videoDuration > 0 ? d.videoDuration : 0;
    // With 500 units the positions below are 0, 100, 200, 400 and 500; under 100 units the fourth
    // falls back to 0.
    const int32_t last = units >= 100 ? units - 100 : 0;
    // A run from the first (the next ones then drawn ahead and handed over), the last at
    // another size, one past the end.
    const int32_t positions[kFrameBudget] = {0, 100, 200, last, units};
    for (int i = 0; i < kFrameBudget; ++i) ReadFrame(slot, positions[i], i == 3 ? 97 : 720, i == 3 ? 61 : 480);

    // 2997 units at scale 2997 and rate 48000 give 192000 bytes: the second stretch then starts at
    // 172800, so half of it lies past the end, and the third starts at 192004 and asks for
    // nothing.
    const int64_t soundBytes = d.timeScale > 0 ? int64_t(units) * d.audioRate / d.timeScale * 4 : 0;
    ReadSound(slot, 0, kSoundStretch);
    const int64_t nearEnd = soundBytes > kSoundStretch / 2 ? soundBytes - kSoundStretch / 2 : 0;
    ReadSound(slot, int32_t(nearEnd < INT32_MAX ? nearEnd : INT32_MAX), kSoundStretch);
    ReadSound(slot, int32_t(soundBytes + 4 < INT32_MAX ? soundBytes + 4 : INT32_MAX), 0);

    TheHost().Call(host::selImportClose, &slot, nullptr);
    return true;
}
