// DvCompile's single export: the host sends start-up first and shutdown last, all on its own
// thread, one request at a time. COM is initialised on that thread between the two.
#include <objbase.h>

#include <cstdint>

#include "compile/compile_results.h"
#include "compile/compiler_settings.h"
#include "compile/run_compile.h"
#include "host/compiler_records.h"
#include "host/compiler_selectors.h"
#include "host/host_services.h"
#include "host/plugin_export.h"

DV_PLUGIN_EXPORT int32_t xCompileEntry(uint32_t selector, host::HostParams* hostParams,
                                       void* record, int32_t index) {
    switch (selector) {
    case host::selStartup: {
        auto* info = static_cast<host::CompilerInfoRecord*>(record);
        if (!info) return kCompileRefused;
        CoInitialize(nullptr);  // an apartment already open on this thread serves as well
        DescribeCompiler(info);
        return kCompileServed;
    }
    case host::selShutdown:
        CoUninitialize();
        return kCompileServed;
    case host::selVideoFormat:
        return DescribeVideoFormat(static_cast<host::VideoFormatRecord*>(record), index);
    case host::selAudioFormat:
        return DescribeAudioFormat(hostParams, static_cast<host::AudioFormatRecord*>(record),
                                   index);
    case host::selCompile:
        return RunCompile(hostParams, static_cast<host::CompileRecord*>(record));
    default:
        return kCompileServed;  // selectors this plug-in has no use for
    }
}
