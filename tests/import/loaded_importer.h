// DvImport.prm loaded as the host loads it, with the host's memory services and records in
// host memory. A private copy of the module file gives a module whose values are still those
// of a fresh load, whatever the other tests of the program did.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/importer_records.h"
#include "host/importer_selectors.h"
#include "tests/support/temp_dir.h"

namespace importtest {

class LoadedImporter {
public:
    // `privateCopy`: load a copy of the module file instead of the build's own.
    explicit LoadedImporter(bool privateCopy = false);
    ~LoadedImporter();
    LoadedImporter(const LoadedImporter&) = delete;
    LoadedImporter& operator=(const LoadedImporter&) = delete;

    bool Ok() const { return entry_ != nullptr; }
    int32_t Call(uint32_t selector, void* third, void* fourth) { return entry_(selector, &params_, third, fourth); }

    int32_t Startup();
    int32_t Shutdown();
    // The open request's answer; *handle is the slot's word afterwards (the slot starts as
    // `slotMarker`, so an unwritten slot shows).
    int32_t Open(const std::string& path, void** handle, void* slotMarker = nullptr);
    int32_t Close(void* handle);
    host::FileDescriptionRecord Describe();
    // W x H host pixels at `position`, rows `rowBytes` apart, the buffer first filled with `fill`.
    std::vector<uint8_t> Frame(void* handle, int32_t position, int32_t width = 720, int32_t height = 480,
                               int32_t rowBytes = 0, uint8_t fill = 0xA5, uint32_t declaredBytes = 0);
    std::vector<uint8_t> Audio(void* handle, int32_t start, uint32_t count, uint8_t fill = 0xA5);
    // The whole sound in requests of `stretch` bytes, up to `bytes`.
    std::vector<uint8_t> Sound(void* handle, int64_t bytes, uint32_t stretch = 192000);

    int LiveHostBlocks() const;

private:
    dvtest::TempDir copyDir_;
    HMODULE module_ = nullptr;
    host::ImportEntryFn entry_ = nullptr;
    host::HostParams params_{};
};

// The described sound's length in bytes: duration / 2997 s at the described rate, 4 bytes a frame.
int64_t DescribedSoundBytes(const host::FileDescriptionRecord& d);

}  // namespace importtest
