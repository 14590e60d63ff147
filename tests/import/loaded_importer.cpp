#include "tests/import/loaded_importer.h"

#include "host/host_wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace importtest {
namespace {

std::set<void*>& Blocks() {
    static std::set<void*> blocks;
    return blocks;
}
// The host's memory services: heap blocks, each known until it is given back. One set for
// every importer the test program loads.
class CountedHeap final : public host::ServiceHost<CountedHeap> {
public:
    static host::HostServices* Shared() {
        static CountedHeap services;
        return services.Services();
    }

private:
    CountedHeap() : ServiceHost(host::kServePointers) {}
    void* AllocatePointer(int32_t bytes) override {
        if (bytes < 0) return nullptr;
        void* p = std::calloc(1, bytes ? size_t(bytes) : 1);
        if (p) Blocks().insert(p);
        return p;
    }
    void ReleasePointer(void* block) override {
        Blocks().erase(block);
        std::free(block);
    }
};

}  // namespace

LoadedImporter::LoadedImporter(bool privateCopy) {
    std::string path = DV_TEST_PLUGIN_DIR "/DvImport.prm";
    if (privateCopy) {
        const std::string copy = copyDir_.File("DvImportCopy.prm");
        std::error_code ec;
        std::filesystem::copy_file(path, copy, ec);
        if (ec) return;
        path = copy;
    }
    module_ = LoadLibraryA(path.c_str());
    if (module_) entry_ = reinterpret_cast<host::ImportEntryFn>(GetProcAddress(module_, host::kImportEntryName));
    params_.hostServices = CountedHeap::Shared();
}

LoadedImporter::~LoadedImporter() {
    if (module_) FreeLibrary(module_);
}

int32_t LoadedImporter::Startup() {
    std::vector<uint8_t> record(256, 0);
    return Call(host::selImportStartup, record.data(), nullptr);
}

int32_t LoadedImporter::Shutdown() { return Call(host::selImportShutdown, nullptr, nullptr); }

int32_t LoadedImporter::Open(const std::string& path, void** handle, void* slotMarker) {
    std::vector<char> record(offsetof(host::OpenRequestRecord, path) + path.size() + 64, 0);
    std::memcpy(record.data() + offsetof(host::OpenRequestRecord, path), path.c_str(), path.size() + 1);
    void* slot = slotMarker;
    const int32_t answer = Call(host::selImportOpen, &slot, record.data());
    *handle = slot;
    return answer;
}

int32_t LoadedImporter::Close(void* handle) {
    void* slot = handle;
    return Call(host::selImportClose, &slot, nullptr);
}

host::FileDescriptionRecord LoadedImporter::Describe() {
    host::FileDescriptionRecord d;
    std::memset(&d, 0, sizeof d);
    Call(host::selImportDescribeFile, nullptr, &d);
    return d;
}

std::vector<uint8_t> LoadedImporter::Frame(void* handle, int32_t position, int32_t width, int32_t height,
                                           int32_t rowBytes, uint8_t fill, uint32_t declaredBytes) {
    if (rowBytes == 0) rowBytes = 4 * width;
    const size_t size = width > 0 && height > 0 ? size_t(rowBytes) * size_t(height) : 64;
    std::vector<uint8_t> pixels(size, fill);
    host::FrameRequestRecord r;
    std::memset(&r, 0, sizeof r);
    r.width = width;
    r.height = height;
    r.rowBytes = rowBytes;
    r.pixels = pixels.data();
    r.bufferBytes = declaredBytes;
    r.position = position;
    EXPECT_EQ(Call(host::selImportFrame, handle, &r), 0);
    return pixels;
}

std::vector<uint8_t> LoadedImporter::Audio(void* handle, int32_t start, uint32_t count, uint8_t fill) {
    std::vector<uint8_t> bytes(count, fill);
    host::AudioRequestRecord r;
    std::memset(&r, 0, sizeof r);
    r.start = start;
    r.count = count;
    r.buffer = bytes.data();
    EXPECT_EQ(Call(host::selImportAudio, handle, &r), 0);
    return bytes;
}

std::vector<uint8_t> LoadedImporter::Sound(void* handle, int64_t bytes, uint32_t stretch) {
    std::vector<uint8_t> sound;
    for (int64_t at = 0; at < bytes; at += stretch) {
        const uint32_t count = uint32_t(std::min<int64_t>(stretch, bytes - at));
        const std::vector<uint8_t> a = Audio(handle, int32_t(at), count, 0x00);
        const std::vector<uint8_t> b = Audio(handle, int32_t(at), count, 0xFF);
        size_t delivered = 0;
        while (delivered < count && a[delivered] == b[delivered]) ++delivered;
        sound.insert(sound.end(), a.begin(), a.begin() + long(delivered));
        if (delivered < count) break;
    }
    return sound;
}

int LoadedImporter::LiveHostBlocks() const { return int(Blocks().size()); }

int64_t DescribedSoundBytes(const host::FileDescriptionRecord& d) {
    if (d.timeScale <= 0) return 0;
    return int64_t(d.audioDuration) * d.audioRate / d.timeScale * 4;
}

}  // namespace importtest
