/*
 * Runs a compiler plug-in through start-up, format queries and shutdown, and copies its answers
 * into a plain description. The suite and its memory last only for this call, so texts and numbers
 * are copied out and no plug-in pointer is kept.
 */
#include "tools/dvhost/plugins/compiler_description.h"

#include "tools/dvhost/plugins/compiler_plugin.h"
#include "tools/dvhost/plugins/host_suite.h"

namespace {

// How many format indexes to ask for before giving up on a plug-in that accepts every one.
constexpr int32_t kMaxFormats = 8;

// Stops at the field's size, because a plug-in may fill it to the end without a terminator.
std::string TextField(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    return std::string(field, n);
}

}  // namespace

CompilerDescription AskCompiler(host::CompileEntryFn entry) {
    CompilerDescription d;
    HostSuite suite;
    CompilerPlugin compiler(entry, &suite);

    host::CompilerInfoRecord info = {};
    d.startupResult = compiler.Startup(&info);
    // Without a successful start-up nothing more is asked, shutdown included, and shutdownResult
    // stays -1.
    if (d.startupResult != 0) return d;
    d.typeCode = info.typeCode;
    d.subtypeCode = info.subtypeCode;
    d.displayName = TextField(info.displayName, sizeof info.displayName);

    for (int32_t index = 0; index < kMaxFormats; ++index) {
        // A fresh zeroed record for each index, so a field the plug-in leaves alone does not show
        // the previous format's value.
        host::VideoFormatRecord record = {};
        if (compiler.VideoFormat(index, &record) != 0) break;
        CompilerDescription::VideoFormat f;
        f.index = index;
        f.formatCode = record.formatCode;
        f.formatName = TextField(record.formatName, sizeof record.formatName);
        f.width = record.frameWidth;
        f.height = record.frameHeight;
        d.videoFormats.push_back(f);
    }
    for (int32_t index = 0; index < kMaxFormats; ++index) {
        host::AudioFormatRecord record = {};
        if (compiler.AudioFormat(index, &record) != 0) break;
        CompilerDescription::AudioFormat f;
        f.index = index;
        f.formatCode = record.formatCode;
        // The rate is the second 32-bit word, hence the 8 bytes. SizeOf answers 0 for an address
        // Alloc did not return, which leaves the rate at 0.
        int32_t* params = record.audioParams;
        // Read the parameter block only when it is host memory of the size it must have.
        if (params && suite.Memory().SizeOf(params) >= 8) f.sampleRate = params[1];
        d.audioFormats.push_back(f);
    }
    d.shutdownResult = compiler.Shutdown();
    return d;
}
