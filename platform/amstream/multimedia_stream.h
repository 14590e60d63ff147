// The multimedia stream (CLSID_AMMultiMediaStream) for reading a DV AVI file: a primary video
// stream drawing into DirectDraw surfaces, a primary audio stream filling audio data objects,
// and the graph whose position both follow. Created and used on the caller's thread; its
// audio stream's updates run on a streaming thread of that stream.
#pragma once

#include <amstream.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "common/com_ptr.h"
#include "platform/amstream/audio_media_stream.h"
#include "platform/amstream/stream_clock.h"
#include "platform/amstream/stream_graph.h"
#include "platform/amstream/video_media_stream.h"
#include "platform/support/single_interface_object.h"

namespace dvamstream {

class MultiMediaStream final : public dvsupport::SingleInterfaceObject<IAMMultiMediaStream> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // IMultiMediaStream
    STDMETHODIMP GetInformation(DWORD* flags, STREAM_TYPE* type) override;
    STDMETHODIMP GetMediaStream(REFMSPID purpose, IMediaStream** stream) override;
    STDMETHODIMP EnumMediaStreams(LONG index, IMediaStream** stream) override;
    STDMETHODIMP GetState(STREAM_STATE* state) override;
    STDMETHODIMP SetState(STREAM_STATE state) override;
    STDMETHODIMP GetTime(STREAM_TIME* time) override;
    STDMETHODIMP GetDuration(STREAM_TIME* duration) override;
    STDMETHODIMP Seek(STREAM_TIME time) override;
    STDMETHODIMP GetEndOfStreamEventHandle(HANDLE* event) override;

    // IAMMultiMediaStream
    STDMETHODIMP Initialize(STREAM_TYPE type, DWORD flags, IGraphBuilder* graph) override;
    STDMETHODIMP GetFilterGraph(IGraphBuilder** graph) override;
    STDMETHODIMP GetFilter(IMediaStreamFilter** filter) override;
    STDMETHODIMP AddMediaStream(IUnknown* streamObject, const MSPID* purpose, DWORD flags,
                                IMediaStream** stream) override;
    STDMETHODIMP OpenFile(LPCWSTR path, DWORD flags) override;
    STDMETHODIMP OpenMoniker(IBindCtx*, IMoniker*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Render(DWORD) override { return E_NOTIMPL; }

private:
    MultiMediaStream();
    ~MultiMediaStream();
    HRESULT InitializeLocked(STREAM_TYPE type, IGraphBuilder* graph);
    HRESULT AddVideoLocked(IUnknown* streamObject, IMediaStream** stream);
    HRESULT AddAudioLocked(DWORD flags, IMediaStream** stream);

    std::mutex lock_;
    const std::shared_ptr<StreamClock> clock_;
    bool initialized_ = false;
    bool opened_ = false;
    ComPtr<StreamGraph> graph_;
    ComPtr<VideoMediaStream> video_;
    ComPtr<AudioMediaStream> audio_;
};

}  // namespace dvamstream
