// DvCompile's descriptive answers, as the host sees them: each record is filled with a marker
// byte first, so every byte the plug-in must leave alone is checked too.
#include <string.h>

#include <vector>

#include "host/compiler_records.h"
#include "host/compiler_selectors.h"
#include "host/host_fourcc.h"
#include "tests/wine/plugin_checks.h"
#include "tests/wine/record_bytes.h"
#include "tests/wine/wine_host.h"

namespace {

void CheckStartup(host::CompileEntryFn entry, WineHost& host, Checks& checks) {
    host::CompilerInfoRecord info;
    Fill(&info);
    checks.Expect(entry(host::selStartup, host.Params(), &info, 0) == 0,
                  "start-up does not answer 0");
    std::vector<uint8_t> want = Untouched<host::CompilerInfoRecord>();
    Put32(want, 4, host::kFileTypeAvi);
    Put32(want, 8, host::kVideoCodeDvsd);
    Put32(want, 12, 0);
    Put32(want, 16, 1);
    Put32(want, 20, 1);
    Put32(want, 24, 0);
    Put32(want, 28, 0);
    Put32(want, 36, 0);
    PutText(want, 40, "DV Cam Export");
    Put32(want, 296, 2);
    ExpectBytes(info, want, "start-up record", checks);
}

void CheckVideoFormats(host::CompileEntryFn entry, WineHost& host, Checks& checks) {
    host::VideoFormatRecord format;
    Fill(&format);
    checks.Expect(entry(host::selVideoFormat, host.Params(), &format, 0) == 0,
                  "video format 0 does not answer 0");
    std::vector<uint8_t> want = Untouched<host::VideoFormatRecord>();
    Put32(want, 4, host::kFormatCodeRaw);
    PutText(want, 8, "DVSD Format");
    Put32(want, 265, 16);
    Put32(want, 277, 720);
    Put32(want, 281, 480);
    Put32(want, 285, 720);
    Put32(want, 289, 480);
    want[294] = 1;
    want[298] = 0;
    ExpectBytes(format, want, "video format 0", checks);

    for (int32_t index : {1, 2, -1}) {
        Fill(&format);
        checks.Expect(entry(host::selVideoFormat, host.Params(), &format, index) == 1,
                      "video format %d does not answer 1", index);
        ExpectBytes(format, Untouched<host::VideoFormatRecord>(),
                    "video format record of another index", checks);
    }
}

void CheckAudioFormats(host::CompileEntryFn entry, WineHost& host, Checks& checks) {
    host::AudioFormatRecord format;

    // No block yet: one 8-byte block from the host, holding 8 and the rate.
    Fill(&format);
    format.audioParams = nullptr;
    const size_t allocsBefore = host.allocSizes.size();
    checks.Expect(entry(host::selAudioFormat, host.Params(), &format, 0) == 0,
                  "audio format 0 does not answer 0");
    const bool oneBlock = host.allocSizes.size() == allocsBefore + 1;
    if (checks.Expect(oneBlock, "audio format 0 asked the host for %u blocks, want 1",
                      unsigned(host.allocSizes.size() - allocsBefore))) {
        checks.Expect(host.allocSizes.back() == 8, "audio block of %d bytes, want 8",
                      host.allocSizes.back());
        checks.Expect(format.audioParams == host.allocated.back(),
                      "audioParams is not the host's new block");
    }
    std::vector<uint8_t> want = Untouched<host::AudioFormatRecord>();
    Put32(want, 4, host::kFormatCodeRaw);
    memcpy(&want[265], &format.audioParams, 4);
    ExpectBytes(format, want, "audio format 0", checks);
    if (format.audioParams) {
        checks.Expect(format.audioParams[0] == 8 && format.audioParams[1] == 32000,
                      "audio block holds %d, %d; want 8, 32000", format.audioParams[0],
                      format.audioParams[1]);
    }

    // A block already there is reused and overwritten.
    int32_t given[2] = {-1, -1};
    Fill(&format);
    format.audioParams = given;
    const size_t allocsThen = host.allocSizes.size();
    checks.Expect(entry(host::selAudioFormat, host.Params(), &format, 0) == 0,
                  "audio format 0 does not answer 0");
    checks.Expect(host.allocSizes.size() == allocsThen,
                  "audio format 0 asked for a block though one was given");
    checks.Expect(format.audioParams == given, "audio format 0 replaced the given block");
    checks.Expect(given[0] == 8 && given[1] == 32000,
                  "given audio block holds %d, %d; want 8, 32000", given[0], given[1]);

    // Another index writes nothing and asks for nothing; what it answers is the plug-in's choice.
    Fill(&format);
    format.audioParams = nullptr;
    std::vector<uint8_t> untouched = Untouched<host::AudioFormatRecord>();
    memset(&untouched[265], 0, 4);
    const size_t allocsLast = host.allocSizes.size();
    entry(host::selAudioFormat, host.Params(), &format, 1);
    checks.Expect(host.allocSizes.size() == allocsLast,
                  "audio format 1 asked the host for a block");
    ExpectBytes(format, untouched, "audio format record of index 1", checks);
}

void CheckIgnoredSelectors(host::CompileEntryFn entry, WineHost& host, Checks& checks) {
    for (uint32_t selector : {4u, 5u, 6u, 7u, 9u, 100u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> record(1024, kRecordMarker);
        const size_t allocs = host.allocSizes.size();
        checks.Expect(entry(selector, host.Params(), record.data(), 0) == 0,
                      "selector %u does not answer 0", selector);
        checks.Expect(record == std::vector<uint8_t>(1024, kRecordMarker),
                      "selector %u wrote into its record", selector);
        checks.Expect(host.allocSizes.size() == allocs, "selector %u asked the host for memory",
                      selector);
    }
}

}  // namespace

void CheckCompilerSelectors(FARPROC entryAddress, Checks& checks) {
    auto entry = reinterpret_cast<host::CompileEntryFn>(reinterpret_cast<void*>(entryAddress));
    WineHost host;
    CheckStartup(entry, host, checks);
    CheckVideoFormats(entry, host, checks);
    CheckAudioFormats(entry, host, checks);
    CheckIgnoredSelectors(entry, host, checks);
    checks.Expect(entry(host::selShutdown, host.Params(), nullptr, 0) == 0,
                  "shutdown does not answer 0");
}
