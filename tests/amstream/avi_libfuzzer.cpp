// libFuzzer's entry to the AVI open path (built with clang, -DDV_LIBFUZZER=ON).
#include <objbase.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/amstream/avi_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scratch =
        (std::filesystem::temp_directory_path() / ("dv-avi-fuzz-" + std::to_string(getpid()) + ".avi")).string();
    static const bool com = SUCCEEDED(CoInitialize(nullptr));
    if (com) FuzzAviOpenPath(data, size, scratch);
    return 0;
}
