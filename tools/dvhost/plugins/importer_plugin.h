// An importer plug-in driven through its entry point as the host drives it: start-up, open,
// describe, frame and audio requests, close, shutdown. The host's memory services it hands the
// importer are blocks of this process's heap, one set for every importer; records are zeroed
// host memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/importer_records.h"
#include "host/importer_selectors.h"
#include "tools/dvhost/plugins/plugin_library.h"

// What the host learns of an opened file from the describe-file request.
struct ImportedFileFacts {
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelDepth = 0;
    int32_t timeScale = 0;
    int32_t unitsPerFrame = 0;
    int32_t videoDuration = 0;  // time units
    int32_t audioRate = 0;      // samples per second
    int32_t audioBits = 0;
    int32_t audioDuration = 0;  // time units

    int32_t FrameCount() const { return unitsPerFrame > 0 ? videoDuration / unitsPerFrame : 0; }
    // The sound's length in bytes (16-bit stereo) that the duration implies.
    int64_t SoundBytes() const;
};

struct ImporterFormat {
    int32_t result = -1;
    uint32_t fileType = 0;
    std::string description;
    std::string formatName;
    std::string extension;
};

class ImporterPlugin {
public:
    explicit ImporterPlugin(host::ImportEntryFn entry);
    ~ImporterPlugin();
    ImporterPlugin(const ImporterPlugin&) = delete;
    ImporterPlugin& operator=(const ImporterPlugin&) = delete;

    int32_t Startup(host::ImporterStartupRecord* record = nullptr);
    int32_t Shutdown();
    // The open request's answer; `handle` gets the slot's word when it is 0.
    int32_t Open(const std::string& path, void** handle);
    int32_t Close(void* handle);
    ImportedFileFacts Describe();
    ImporterFormat Format(int32_t index);
    // Frame at `position` (time units) as W x H 32-bit pixels, bottom-up, rows 4 x W apart.
    // The buffer is cleared first, so what the importer leaves untouched is black; a caller
    // whose buffer is already all zero at that size says so and spares the clearing.
    enum class Buffer { Any, Cleared };
    int32_t Frame(void* handle, int32_t position, int32_t width, int32_t height,
                  std::vector<uint8_t>* pixels, Buffer given = Buffer::Any);
    // `count` bytes of sound from byte `start` on; the buffer keeps `fill` where nothing came.
    int32_t Audio(void* handle, int32_t start, uint32_t count, std::vector<uint8_t>* bytes,
                  uint8_t fill = 0);

private:
    int32_t Call(uint32_t selector, void* third, void* fourth);

    host::ImportEntryFn entry_;
    host::HostParams params_{};
    bool started_ = false;
};

host::ImportEntryFn ImportEntryOf(const PluginLibrary& library);
// Why an open was refused, for the user.
std::string OpenAnswerText(int32_t answer);
