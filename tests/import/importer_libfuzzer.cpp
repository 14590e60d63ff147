// libFuzzer's entry to the importer's whole life with a file (built with clang, -DDV_LIBFUZZER=ON).
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/import/importer_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scratch =
        (std::filesystem::temp_directory_path() / ("dv-import-fuzz-" + std::to_string(getpid()) + ".avi")).string();
    static const bool started = [] {
        ImporterFuzzStartup();
        return true;
    }();
    (void)started;
    FuzzImporterRequests(data, size, scratch);
    return 0;
}
