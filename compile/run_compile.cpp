#include "compile/run_compile.h"

#include "common/dv_facts.h"
#include "compile/compile_results.h"
#include "compile/export_graph.h"
#include "compile/frame_pump.h"
#include "compile/heap_block.h"

int32_t RunCompile(host::HostParams* hostParams, host::CompileRecord* record) {
    HostCallbacks host;
    if (!record || !ResolveHostCallbacks(hostParams, &host)) return kCompileRefused;

    ExportGraph graph;
    if (FAILED(graph.Build(*record))) return kCompileRefused;

    HeapBlock frameBuffer(size_t(dv::kRgb24FrameBytes));
    if (!frameBuffer) return kCompileRefused;
    if (FAILED(graph.Start())) return kCompileRefused;

    const bool delivered = PumpFrames(host, record, graph.Delivery(), frameBuffer.Data());

    const HRESULT ended = graph.EndStreams();
    frameBuffer.Free();
    const HRESULT written = graph.Finish();
    return (delivered && SUCCEEDED(ended) && SUCCEEDED(written)) ? kCompileServed : kCompileRefused;
}
