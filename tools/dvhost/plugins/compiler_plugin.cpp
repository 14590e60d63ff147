/*
 * Turns each request into one call of the plug-in's entry point, passing a padded copy of the
 * caller's record and copying the answer back.
 */
#include "tools/dvhost/plugins/compiler_plugin.h"

#include <cstring>

template <class Record>
int32_t CompilerPlugin::Call(uint32_t selector, Record* record, int32_t index) {
    // Lives for this call only, so the record's address means nothing to the plug-in afterwards.
    // Just sizeof(Record) bytes are copied back; anything written beyond them is dropped.
    HostRecord<Record> storage;
    if (record) std::memcpy(storage.Get(), record, sizeof(Record));
    const int32_t result = entry_(selector, suite_->Params(), record ? storage.Get() : nullptr, index);
    if (record) std::memcpy(record, storage.Get(), sizeof(Record));
    return result;
}

int32_t CompilerPlugin::Startup(host::CompilerInfoRecord* info) {
    return Call(host::selStartup, info, 0);
}

int32_t CompilerPlugin::Shutdown() {
    // Calls the entry directly: with no record, Call would have no type to deduce.
    return entry_(host::selShutdown, suite_->Params(), nullptr, 0);
}

int32_t CompilerPlugin::VideoFormat(int32_t index, host::VideoFormatRecord* record) {
    return Call(host::selVideoFormat, record, index);
}

int32_t CompilerPlugin::AudioFormat(int32_t index, host::AudioFormatRecord* record) {
    return Call(host::selAudioFormat, record, index);
}

int32_t CompilerPlugin::Compile(host::CompileRecord* record) {
    return Call(host::selCompile, record, 0);
}

host::CompileEntryFn CompileEntryOf(const PluginLibrary& library) {
    return reinterpret_cast<host::CompileEntryFn>(library.Symbol(host::kCompileEntryName));
}
