#include "tools/dvhost/plugins/importer_plugin.h"

#include <cstdlib>
#include <cstring>

#include "common/dv_facts.h"
#include "host/host_wiring.h"

namespace {

// The host's memory services for the importer: blocks of this process's heap. They hold no
// state of any plug-in's, so one set serves every importer the process drives.
class HeapServices final : public host::ServiceHost<HeapServices> {
public:
    static host::HostServices* Shared() {
        static HeapServices services;
        return services.Services();
    }

private:
    HeapServices() : ServiceHost(host::kServeHandles | host::kServePointers | host::kServeHostWindow) {}
    void* AllocatePointer(int32_t bytes) override {
        if (bytes < 0) return nullptr;
        return std::calloc(1, bytes == 0 ? 1 : size_t(bytes));
    }
    void ReleasePointer(void* block) override { std::free(block); }
    char** AllocateHandle(int32_t bytes) override {
        if (bytes < 0) return nullptr;
        auto** handle = static_cast<char**>(std::calloc(1, sizeof(char*)));
        if (!handle) return nullptr;
        *handle = static_cast<char*>(std::calloc(1, bytes == 0 ? 1 : size_t(bytes)));
        if (!*handle) {
            std::free(handle);
            return nullptr;
        }
        return handle;
    }
    void ReleaseHandle(char** handle) override {
        if (!handle) return;
        std::free(*handle);
        std::free(handle);
    }
    HWND HostWindow() override { return nullptr; }
};

// A record in zeroed host memory with room past its end, as the host hands them over.
template <class Record>
struct HostBlock {
    std::vector<uint64_t> storage = std::vector<uint64_t>((sizeof(Record) + 4096 + 7) / 8, 0);
    Record* Get() { return reinterpret_cast<Record*>(storage.data()); }
};

std::string TextOf(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

int64_t ImportedFileFacts::SoundBytes() const {
    if (timeScale <= 0 || audioRate <= 0) return 0;
    return int64_t(audioDuration) * audioRate / timeScale * dv::kAudioBlockAlign;
}

ImporterPlugin::ImporterPlugin(host::ImportEntryFn entry) : entry_(entry) {
    params_.hostServices = HeapServices::Shared();
}

ImporterPlugin::~ImporterPlugin() {
    if (started_) Shutdown();
}

int32_t ImporterPlugin::Call(uint32_t selector, void* third, void* fourth) {
    return entry_(selector, &params_, third, fourth);
}

int32_t ImporterPlugin::Startup(host::ImporterStartupRecord* record) {
    HostBlock<host::ImporterStartupRecord> block;
    const int32_t result = Call(host::selImportStartup, block.Get(), nullptr);
    if (record) std::memcpy(record, block.Get(), sizeof *record);
    started_ = true;
    return result;
}

int32_t ImporterPlugin::Shutdown() {
    started_ = false;
    return Call(host::selImportShutdown, nullptr, nullptr);
}

int32_t ImporterPlugin::Open(const std::string& path, void** handle) {
    *handle = nullptr;
    std::vector<uint8_t> record(sizeof(host::OpenRequestRecord) + path.size() + 64, 0);
    std::memcpy(record.data() + offsetof(host::OpenRequestRecord, path), path.c_str(), path.size() + 1);
    void* slot = nullptr;
    const int32_t result = Call(host::selImportOpen, &slot, record.data());
    if (result == host::kImportServed) *handle = slot;
    return result;
}

int32_t ImporterPlugin::Close(void* handle) {
    void* slot = handle;
    return Call(host::selImportClose, &slot, nullptr);
}

ImportedFileFacts ImporterPlugin::Describe() {
    HostBlock<host::FileDescriptionRecord> block;
    Call(host::selImportDescribeFile, nullptr, block.Get());
    const host::FileDescriptionRecord& r = *block.Get();
    ImportedFileFacts f;
    f.width = r.frameWidth;
    f.height = r.frameHeight;
    f.pixelDepth = r.pixelDepth;
    f.timeScale = r.timeScale;
    f.unitsPerFrame = r.timeSampleSize;
    f.videoDuration = r.videoDuration;
    f.audioRate = r.audioRate;
    f.audioBits = r.audioBits;
    f.audioDuration = r.audioDuration;
    return f;
}

ImporterFormat ImporterPlugin::Format(int32_t index) {
    HostBlock<host::FormatDescriptionRecord> block;
    ImporterFormat f;
    f.result = Call(host::selImportDescribeFormat, reinterpret_cast<void*>(intptr_t(index)), block.Get());
    if (f.result != host::kImportServed) return f;
    const host::FormatDescriptionRecord& r = *block.Get();
    f.fileType = r.fileType;
    f.description = TextOf(r.description, sizeof r.description);
    f.formatName = TextOf(r.formatName, sizeof r.formatName);
    f.extension = TextOf(r.extensions, sizeof r.extensions);
    return f;
}

int32_t ImporterPlugin::Frame(void* handle, int32_t position, int32_t width, int32_t height,
                              std::vector<uint8_t>* pixels, Buffer given) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (given != Buffer::Cleared || pixels->size() != bytes) pixels->assign(bytes, 0);
    HostBlock<host::FrameRequestRecord> block;
    host::FrameRequestRecord& r = *block.Get();
    r.width = width;
    r.height = height;
    r.rowBytes = width * 4;
    r.pixels = pixels->data();
    r.bufferBytes = uint32_t(pixels->size());
    r.position = position;
    return Call(host::selImportFrame, handle, &r);
}

int32_t ImporterPlugin::Audio(void* handle, int32_t start, uint32_t count, std::vector<uint8_t>* bytes,
                              uint8_t fill) {
    bytes->assign(count, fill);
    HostBlock<host::AudioRequestRecord> block;
    host::AudioRequestRecord& r = *block.Get();
    r.start = start;
    r.count = count;
    r.buffer = bytes->data();
    return Call(host::selImportAudio, handle, &r);
}

host::ImportEntryFn ImportEntryOf(const PluginLibrary& library) {
    return reinterpret_cast<host::ImportEntryFn>(library.Symbol(host::kImportEntryName));
}

std::string OpenAnswerText(int32_t answer) {
    switch (answer) {
    case host::kImportServed:
        return "opened";
    case host::kImportNoUsableStream:
        return "no stream the importer can use (a DV video stream without a sound stream, or no stream at all)";
    case host::kImportNotDv:
        return "not a DV AVI file the importer opens (unreadable, not AVI, a video handler other than \"dvsd\", or one the platform cannot prepare for decoding)";
    default:
        return "unexpected answer";
    }
}
