// The filter graph of one export: DvFeed's source filter feeding the DV video encoder and the
// AVI multiplexer, which writes through the file writer to the host's output path.
//
//   source "V..." --(intelligent connect)--> encoder --> multiplexer input 1
//   source "A..." ---------------------------------> multiplexer input 2 --> file writer
//
// Lives for one compile request on the host's thread: Build, Start (paused; DvFeed's streaming
// threads run from here on), deliveries through Delivery(), EndStreams, Finish. The destructor finishes a graph that is still held, so every exit gives back what
// Build obtained.
#pragma once

#include <dshow.h>

#include "common/com_ptr.h"
#include "feed/dvfeed_deliver.h"
#include "host/compiler_records.h"

class ExportGraph {
public:
    ExportGraph() = default;
    ~ExportGraph();
    ExportGraph(const ExportGraph&) = delete;
    ExportGraph& operator=(const ExportGraph&) = delete;

    // Deletes the old file, closes the host's handle on it, creates the filters and makes the
    // four links. Any creation, query or link that fails ends the build with its HRESULT; what
    // was made is taken apart again by Finish.
    HRESULT Build(const host::CompileRecord& record);
    // Pauses the graph; the export never runs it.
    HRESULT Start();
    IDvFeedDeliver* Delivery() const { return delivery_.Get(); }
    // Lets both of DvFeed's streams send what they were given and end with end-of-stream;
    // returns once both have (S_FALSE), or with the failure that stopped one of them, or
    // VFW_E_TIMEOUT.
    HRESULT EndStreams();
    // Ends the writer's stream and stops (when started), which completes the file, removes
    // every filter and releases everything. S_OK, or the stop's failure or the first failure
    // a filter reported while the graph ran.
    HRESULT Finish();

private:
    HRESULT CreateGraphManager();
    HRESULT AddSource();
    HRESULT AddFilter(REFCLSID clsid, DWORD context, ComPtr<IBaseFilter>* filter);
    HRESULT AddFileWriter(const char* path);
    HRESULT LinkSourceVideoToEncoder();
    HRESULT LinkEncoderToMultiplexer();
    HRESULT LinkSourceAudioToMultiplexer();
    HRESULT LinkMultiplexerToWriter();
    static HRESULT Connect(IPin* out, IPin* in);
    // The first EC_ERRORABORT or EC_USERABORT in the graph's event queue, taken without
    // waiting; S_OK when there is none.
    HRESULT ReportedFailure();

    bool ownsGraphManager_ = false;
    bool started_ = false;  // paused once; a graph that never ran needs no end of stream
    ComPtr<IMediaControl> mediaControl_;
    ComPtr<IMediaEventEx> mediaEvents_;
    ComPtr<IBaseFilter> source_;
    ComPtr<IDvFeedDeliver> delivery_;
    ComPtr<IBaseFilter> encoder_;
    ComPtr<IBaseFilter> multiplexer_;
    ComPtr<IBaseFilter> fileWriter_;
    ComPtr<IPin> writerInput_;  // kept from link 4 until Finish ends its stream
};
