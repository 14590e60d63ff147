// A compiler plug-in driven through its entry point as the host drives it. Records are handed
// over in zeroed host memory larger than the plug-in's view of them, so a plug-in that writes
// past a record's known end harms nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/compiler_records.h"
#include "host/compiler_selectors.h"
#include "tools/dvhost/plugins/host_suite.h"
#include "tools/dvhost/plugins/plugin_library.h"

// Zeroed, 8-aligned, with room past the record.
template <class Record>
class HostRecord {
public:
    Record* Get() { return reinterpret_cast<Record*>(storage_.data()); }
    const Record* Get() const { return reinterpret_cast<const Record*>(storage_.data()); }

private:
    static constexpr size_t kBytes = ((sizeof(Record) + 4096) + 7) / 8;
    std::vector<uint64_t> storage_ = std::vector<uint64_t>(kBytes, 0);
};

class CompilerPlugin {
public:
    CompilerPlugin(host::CompileEntryFn entry, HostSuite* suite) : entry_(entry), suite_(suite) {}

    int32_t Startup(host::CompilerInfoRecord* info);
    int32_t Shutdown();
    int32_t VideoFormat(int32_t index, host::VideoFormatRecord* record);
    int32_t AudioFormat(int32_t index, host::AudioFormatRecord* record);
    int32_t Compile(host::CompileRecord* record);

private:
    template <class Record>
    int32_t Call(uint32_t selector, Record* record, int32_t index);

    host::CompileEntryFn entry_;
    HostSuite* suite_;
};

// Finds xCompileEntry in a loaded library; null when it has none.
host::CompileEntryFn CompileEntryOf(const PluginLibrary& library);
