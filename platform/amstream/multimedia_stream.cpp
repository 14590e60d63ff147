#include "platform/amstream/multimedia_stream.h"

#include <algorithm>
#include <new>
#include <string>

namespace dvamstream {
namespace {

// The file name the demuxers open: UTF-16 as given, UTF-8 on this side. Broken text is refused:
// replaced, it would name another file.
bool NarrowPath(LPCWSTR path, std::string* out) {
    int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return false;  // no text, or broken
    out->assign(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path, -1, &(*out)[0], size, nullptr, nullptr) != size) {
        return false;
    }
    out->resize(static_cast<size_t>(size) - 1);  // without the terminator
    return true;
}

template <class Stream>
HRESULT HandOut(const ComPtr<Stream>& stream, IMediaStream** out) {
    if (out) *out = ComPtr<Stream>(stream).Detach();
    return S_OK;
}

}  // namespace

MultiMediaStream::MultiMediaStream()
    : SingleInterfaceObject(IID_IAMMultiMediaStream, &IID_IMultiMediaStream),
      clock_(std::make_shared<StreamClock>()) {}

MultiMediaStream::~MultiMediaStream() {
    if (video_) video_->SetParent(nullptr);
    if (audio_) audio_->SetParent(nullptr);
}

HRESULT MultiMediaStream::Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    MultiMediaStream* stream = new (std::nothrow) MultiMediaStream;
    if (!stream) return E_OUTOFMEMORY;
    HRESULT hr = stream->QueryInterface(riid, ppv);
    stream->Release();
    return hr;
}

STDMETHODIMP MultiMediaStream::GetInformation(DWORD* flags, STREAM_TYPE* type) {
    if (flags) *flags = MMSSF_SUPPORTSEEK | MMSSF_ASYNCHRONOUS;
    if (type) *type = STREAMTYPE_READ;
    return S_OK;
}

STDMETHODIMP MultiMediaStream::GetMediaStream(REFMSPID purpose, IMediaStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    if (purpose == MSPID_PrimaryVideo && video_) return HandOut(video_, stream);
    if (purpose == MSPID_PrimaryAudio && audio_) return HandOut(audio_, stream);
    return MS_E_NOSTREAM;
}

STDMETHODIMP MultiMediaStream::EnumMediaStreams(LONG index, IMediaStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    LONG seen = 0;
    if (video_ && seen++ == index) return HandOut(video_, stream);
    if (audio_ && seen++ == index) return HandOut(audio_, stream);
    return S_FALSE;
}

STDMETHODIMP MultiMediaStream::GetState(STREAM_STATE* state) {
    if (!state) return E_POINTER;
    *state = clock_->Running() ? STREAMSTATE_RUN : STREAMSTATE_STOP;
    return S_OK;
}

STDMETHODIMP MultiMediaStream::SetState(STREAM_STATE state) {
    if (state != STREAMSTATE_RUN && state != STREAMSTATE_STOP) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    if (state == STREAMSTATE_RUN && !opened_) return MS_E_NOTINIT;
    clock_->SetRunning(state == STREAMSTATE_RUN);
    return S_OK;
}

STDMETHODIMP MultiMediaStream::GetTime(STREAM_TIME* time) {
    if (!time) return E_POINTER;
    *time = static_cast<STREAM_TIME>(clock_->GetPosition().seconds * 1e7 + 0.5);
    return S_OK;
}

STDMETHODIMP MultiMediaStream::GetDuration(STREAM_TIME* duration) {
    if (!duration) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!opened_) return MS_E_NOSTREAM;
    *duration = static_cast<STREAM_TIME>(clock_->Duration() * 1e7 + 0.5);
    return S_OK;
}

STDMETHODIMP MultiMediaStream::Seek(STREAM_TIME time) {
    if (time < 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    if (!opened_) return MS_E_NOTINIT;
    clock_->SetPosition(static_cast<double>(time) / 1e7);
    return S_OK;
}

STDMETHODIMP MultiMediaStream::GetEndOfStreamEventHandle(HANDLE* event) {
    if (!event) return E_POINTER;
    *event = clock_->EndOfStreamEvent();
    return *event ? S_OK : E_OUTOFMEMORY;
}

HRESULT MultiMediaStream::InitializeLocked(STREAM_TYPE type, IGraphBuilder* graph) {
    if (initialized_) return E_UNEXPECTED;
    // Only reading is offered, and only on a graph of the stream's own.
    if (type != STREAMTYPE_READ) return E_NOTIMPL;
    if (graph) return E_NOTIMPL;
    graph_ = ComPtr<StreamGraph>(new StreamGraph(clock_));
    initialized_ = true;
    return S_OK;
}

// The stream always builds its own graph and has no graph thread of its own, so
// AMMSF_NOGRAPHTHREAD asks for nothing it would otherwise do.
STDMETHODIMP MultiMediaStream::Initialize(STREAM_TYPE type, DWORD flags, IGraphBuilder* graph) {
    if (flags & ~DWORD(AMMSF_NOGRAPHTHREAD)) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    return InitializeLocked(type, graph);
}

STDMETHODIMP MultiMediaStream::GetFilterGraph(IGraphBuilder** graph) {
    if (!graph) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *graph = graph_ ? static_cast<IGraphBuilder*>(ComPtr<StreamGraph>(graph_).Detach()) : nullptr;
    return S_OK;
}

STDMETHODIMP MultiMediaStream::GetFilter(IMediaStreamFilter** filter) {
    if (filter) *filter = nullptr;
    return E_NOTIMPL;
}

HRESULT MultiMediaStream::AddVideoLocked(IUnknown* streamObject, IMediaStream** stream) {
    ComPtr<IDirectDraw> directDraw;
    if (streamObject) {
        HRESULT hr = streamObject->QueryInterface(IID_IDirectDraw, directDraw.PutVoid());
        if (FAILED(hr)) return E_NOINTERFACE;
    } else {
        HRESULT hr = DirectDrawCreate(nullptr, directDraw.Put(), nullptr);
        if (SUCCEEDED(hr)) hr = directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        if (FAILED(hr)) return hr;
    }
    video_ = ComPtr<VideoMediaStream>(new VideoMediaStream(clock_, std::move(directDraw)));
    video_->SetParent(this);
    return HandOut(video_, stream);
}

HRESULT MultiMediaStream::AddAudioLocked(DWORD flags, IMediaStream** stream) {
    // There is no sound device to render to.
    if (flags & AMMSF_ADDDEFAULTRENDERER) return E_NOTIMPL;
    audio_ = ComPtr<AudioMediaStream>(new AudioMediaStream(clock_));
    audio_->SetParent(this);
    return HandOut(audio_, stream);
}

STDMETHODIMP MultiMediaStream::AddMediaStream(IUnknown* streamObject, const MSPID* purpose, DWORD flags,
                                              IMediaStream** stream) {
    if (stream) *stream = nullptr;
    if (!purpose) return E_POINTER;
    const DWORD known = AMMSF_ADDDEFAULTRENDERER | AMMSF_CREATEPEER | AMMSF_STOPIFNOSAMPLES | AMMSF_NOSTALL;
    if (flags & ~known) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    if (!initialized_) {
        HRESULT hr = InitializeLocked(STREAMTYPE_READ, nullptr);
        if (FAILED(hr)) return hr;
    }
    if (opened_) return MS_E_SOURCEALREADYDEFINED;
    if (*purpose == MSPID_PrimaryVideo) {
        if (video_) return MS_E_PURPOSEID;
        return AddVideoLocked(streamObject, stream);
    }
    if (*purpose == MSPID_PrimaryAudio) {
        if (audio_) return MS_E_PURPOSEID;
        if (streamObject) return E_INVALIDARG;
        return AddAudioLocked(flags, stream);
    }
    return MS_E_PURPOSEID;
}

// Each added stream connects to its part of the file; one that finds none stays unconnected
// (its updates answer MS_S_ENDOFSTREAM) and the open is partial.
STDMETHODIMP MultiMediaStream::OpenFile(LPCWSTR path, DWORD flags) {
    if (!path) return E_POINTER;
    const DWORD known = AMMSF_RENDERTYPEMASK | AMMSF_NOCLOCK | AMMSF_RUN;
    if (flags & ~known) return E_INVALIDARG;
    std::string narrow;
    if (!NarrowPath(path, &narrow)) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    if (!initialized_) {
        HRESULT hr = InitializeLocked(STREAMTYPE_READ, nullptr);
        if (FAILED(hr)) return hr;
    }
    if (opened_) return MS_E_SOURCEALREADYDEFINED;
    if (!video_ && !audio_) return VFW_E_CANNOT_RENDER;
    HRESULT first = S_OK;
    unsigned connected = 0, wanted = 0;
    double duration = 0.0;
    if (video_) {
        ++wanted;
        HRESULT hr = video_->Connect(narrow);
        if (SUCCEEDED(hr)) {
            ++connected;
            duration = std::max(duration, video_->DurationSeconds());
        } else {
            first = hr;
        }
    }
    if (audio_) {
        ++wanted;
        HRESULT hr = audio_->Connect(narrow);
        if (SUCCEEDED(hr)) {
            ++connected;
            duration = std::max(duration, audio_->DurationSeconds());
        } else if (SUCCEEDED(first)) {
            first = hr;
        }
    }
    if (connected == 0) return first;
    clock_->SetConnectedStreams((video_ && video_->Connected() ? kVideoStreamBit : 0) |
                                (audio_ && audio_->Connected() ? kAudioStreamBit : 0));
    clock_->SetDuration(duration);
    opened_ = true;
    if (flags & AMMSF_RUN) clock_->SetRunning(true);
    return connected == wanted ? S_OK : VFW_S_PARTIAL_RENDER;
}

}  // namespace dvamstream
