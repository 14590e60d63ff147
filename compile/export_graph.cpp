#include "compile/export_graph.h"

#include <cstring>
#include <utility>

#include "compile/graph_manager.h"
#include "compile/graph_teardown.h"
#include "compile/pin_search.h"

namespace {

constexpr size_t kHostPathBytes = sizeof(host::CompileRecord::outputPath);
constexpr int kMaxEventsTaken = 1000;

// Stops `filter`, takes out everything downstream of it, then the filter itself.
void StopAndRemove(IBaseFilter* filter, bool stop) {
    if (!filter) return;
    if (stop) filter->Stop();
    TearDownDownstream(filter);
    g_graphManager->RemoveFilter(filter);
}

}  // namespace

ExportGraph::~ExportGraph() { Finish(); }

HRESULT ExportGraph::Build(const host::CompileRecord& record) {
    // A path the host did not terminate within its field is refused rather than read past.
    if (strnlen(record.outputPath, kHostPathBytes) >= kHostPathBytes) return E_INVALIDARG;
    char path[MAX_PATH];
    wsprintfA(path, "%s", record.outputPath);

    DeleteFileA(path);
    if (record.outputFileHandle && record.outputFileHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(record.outputFileHandle);
    }

    HRESULT hr = CreateGraphManager();
    if (SUCCEEDED(hr)) hr = AddSource();
    if (SUCCEEDED(hr)) hr = AddFilter(CLSID_DVVideoEnc, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, &encoder_);
    if (SUCCEEDED(hr)) hr = AddFilter(CLSID_AviDest, CLSCTX_INPROC_SERVER, &multiplexer_);
    if (SUCCEEDED(hr)) hr = AddFileWriter(path);
    if (SUCCEEDED(hr)) hr = LinkSourceVideoToEncoder();
    if (SUCCEEDED(hr)) hr = LinkEncoderToMultiplexer();
    // The multiplexer offers its second input only once the first is connected.
    if (SUCCEEDED(hr)) hr = LinkSourceAudioToMultiplexer();
    if (SUCCEEDED(hr)) hr = LinkMultiplexerToWriter();
    if (FAILED(hr)) Finish();
    return hr;
}

HRESULT ExportGraph::CreateGraphManager() {
    if (g_graphManager) return E_UNEXPECTED;  // another export of this process is running
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr,
                                  CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IGraphBuilder,
                                  graph.PutVoid());
    if (FAILED(hr)) return hr;
    if (!graph) return E_NOINTERFACE;
    // The module-level pointer carries this export's one reference until Finish.
    g_graphManager = graph.Detach();
    ownsGraphManager_ = true;
    hr = g_graphManager->QueryInterface(IID_IMediaControl, mediaControl_.PutVoid());
    if (FAILED(hr)) return hr;
    return g_graphManager->QueryInterface(IID_IMediaEventEx, mediaEvents_.PutVoid());
}

HRESULT ExportGraph::AddSource() {
    HRESULT hr = CoCreateInstance(CLSID_DvFeedSource, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, source_.PutVoid());
    if (FAILED(hr)) return hr;
    hr = g_graphManager->AddFilter(source_.Get(), nullptr);
    if (FAILED(hr)) return hr;
    return source_.QueryInto(IID_IDvFeedDeliver, &delivery_);
}

HRESULT ExportGraph::AddFilter(REFCLSID clsid, DWORD context, ComPtr<IBaseFilter>* filter) {
    HRESULT hr = CoCreateInstance(clsid, nullptr, context, IID_IBaseFilter, filter->PutVoid());
    if (FAILED(hr)) return hr;
    return g_graphManager->AddFilter(filter->Get(), nullptr);
}

HRESULT ExportGraph::AddFileWriter(const char* path) {
    HRESULT hr = CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, fileWriter_.PutVoid());
    if (FAILED(hr)) return hr;
    {
        ComPtr<IFileSinkFilter> sink;
        hr = fileWriter_.QueryInto(IID_IFileSinkFilter, &sink);
        if (FAILED(hr)) return hr;
        WCHAR wide[MAX_PATH];
        if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, wide, MAX_PATH) == 0) {
            return E_INVALIDARG;
        }
        hr = sink->SetFileName(wide, nullptr);
        if (FAILED(hr)) return hr;
    }
    // The writer is named before it joins the graph.
    return g_graphManager->AddFilter(fileWriter_.Get(), nullptr);
}

HRESULT ExportGraph::Connect(IPin* out, IPin* in) {
    if (!out || !in) return VFW_E_NOT_FOUND;
    return g_graphManager->Connect(out, in);
}

HRESULT ExportGraph::LinkSourceVideoToEncoder() {
    ComPtr<IPin> encoderInput = FindPinByDirection(encoder_.Get(), PINDIR_INPUT);
    ComPtr<IPin> sourceVideo;
    HRESULT hr = FindPinByNameChar(source_.Get(), PINDIR_OUTPUT, 0, WCHAR('V'), &sourceVideo);
    if (FAILED(hr)) return hr;
    return Connect(sourceVideo.Get(), encoderInput.Get());
}

HRESULT ExportGraph::LinkEncoderToMultiplexer() {
    ComPtr<IPin> encoderOutput = FindPinByDirection(encoder_.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> multiplexerInput = FindPinByDirection(multiplexer_.Get(), PINDIR_INPUT);
    return Connect(encoderOutput.Get(), multiplexerInput.Get());
}

HRESULT ExportGraph::LinkSourceAudioToMultiplexer() {
    ComPtr<IPin> secondInput;
    HRESULT hr = FindPinByNameChar(multiplexer_.Get(), PINDIR_INPUT, 7, WCHAR('2'), &secondInput);
    if (FAILED(hr)) return hr;
    ComPtr<IPin> sourceAudio;
    hr = FindPinByNameChar(source_.Get(), PINDIR_OUTPUT, 0, WCHAR('A'), &sourceAudio);
    if (FAILED(hr)) return hr;
    return Connect(sourceAudio.Get(), secondInput.Get());
}

HRESULT ExportGraph::LinkMultiplexerToWriter() {
    ComPtr<IPin> multiplexerOutput = FindPinByDirection(multiplexer_.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> writerInput = FindPinByDirection(fileWriter_.Get(), PINDIR_INPUT);
    HRESULT hr = Connect(multiplexerOutput.Get(), writerInput.Get());
    if (SUCCEEDED(hr)) writerInput_ = std::move(writerInput);
    return hr;
}

HRESULT ExportGraph::Start() {
    if (!mediaControl_) return E_UNEXPECTED;
    started_ = true;
    return mediaControl_->Pause();
}

HRESULT ExportGraph::EndStreams() {
    // A frame limit of 0 ends both streams once they have sent what was delivered (a run that
    // began above frame 0 never reaches the end frame its deliveries carry), and the call
    // returns only once both ends of stream have gone downstream.
    if (!delivery_) return E_UNEXPECTED;
    return delivery_->DeliverVideoFrame(nullptr, 0, 0);
}

HRESULT ExportGraph::ReportedFailure() {
    if (!mediaEvents_) return S_OK;
    HRESULT failure = S_OK;
    // A timeout of 0 only takes what is queued; E_ABORT then says the queue is empty. The
    // count bounds a graph that keeps posting.
    for (int taken = 0; taken < kMaxEventsTaken; ++taken) {
        long code = 0;
        LONG_PTR param1 = 0;
        LONG_PTR param2 = 0;
        if (mediaEvents_->GetEvent(&code, &param1, &param2, 0) != S_OK) break;
        mediaEvents_->FreeEventParams(code, param1, param2);
        const HRESULT status = HRESULT(param1);
        if ((code == EC_ERRORABORT || code == EC_USERABORT) && SUCCEEDED(failure)) {
            failure = FAILED(status) ? status : E_FAIL;
        }
    }
    return failure;
}

HRESULT ExportGraph::Finish() {
    HRESULT written = S_OK;
    // StopWhenReady pauses a stopped graph first; a graph whose build failed is left stopped.
    if (started_) {
        if (writerInput_) writerInput_->EndOfStream();
        // The stop is what completes the file: the multiplexer writes its index and the
        // writer closes it. A graph that is only paused posts no completion to wait for, so
        // what is left to learn is whether any filter reported a failure on the way.
        if (mediaControl_) written = mediaControl_->StopWhenReady();
        const HRESULT reported = ReportedFailure();
        if (SUCCEEDED(written)) written = reported;
        started_ = false;
    }
    writerInput_.Reset();
    if (g_graphManager && ownsGraphManager_) {
        StopAndRemove(fileWriter_.Get(), true);
        StopAndRemove(multiplexer_.Get(), true);
        StopAndRemove(encoder_.Get(), true);
        // Also takes out any converter the graph manager put between source and encoder.
        StopAndRemove(source_.Get(), false);
    }
    fileWriter_.Reset();
    multiplexer_.Reset();
    encoder_.Reset();
    delivery_.Reset();
    source_.Reset();
    mediaEvents_.Reset();
    mediaControl_.Reset();
    if (ownsGraphManager_) {
        ownsGraphManager_ = false;
        ComPtr<IGraphBuilder>::Adopt(std::exchange(g_graphManager, nullptr));
    }
    return written;
}
