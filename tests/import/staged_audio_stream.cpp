#include "tests/import/staged_audio_stream.h"

#include <cmath>
#include <cstring>

#include "common/com_ptr.h"
#include "platform/support/multi_interface_object.h"
#include "platform/support/single_interface_object.h"

namespace {

class StagedGraph final : public dvsupport::MultiInterfaceObject<StagedGraph, IGraphBuilder, IMediaPosition> {
public:
    explicit StagedGraph(StagedAudioStream* owner) : MultiInterfaceObject(kInterfaces), owner_(owner) {}
    // IFilterGraph, IGraphBuilder: unused.
    STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
    STDMETHODIMP Connect(IPin*, IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Render(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP Abort() override { return E_NOTIMPL; }
    STDMETHODIMP ShouldOperationContinue() override { return E_NOTIMPL; }
    // IDispatch: unused.
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    // IMediaPosition: only the current position matters.
    STDMETHODIMP get_Duration(REFTIME*) override { return E_NOTIMPL; }
    STDMETHODIMP put_CurrentPosition(REFTIME time) override {
        owner_->position_ = time;
        owner_->journal_.seeks.push_back(time);
        owner_->journal_.order.push_back("seek");
        return S_OK;
    }
    STDMETHODIMP get_CurrentPosition(REFTIME* time) override {
        *time = owner_->position_;
        return S_OK;
    }
    STDMETHODIMP get_StopTime(REFTIME*) override { return E_NOTIMPL; }
    STDMETHODIMP put_StopTime(REFTIME) override { return E_NOTIMPL; }
    STDMETHODIMP get_PrerollTime(REFTIME*) override { return E_NOTIMPL; }
    STDMETHODIMP put_PrerollTime(REFTIME) override { return E_NOTIMPL; }
    STDMETHODIMP put_Rate(double) override { return E_NOTIMPL; }
    STDMETHODIMP get_Rate(double*) override { return E_NOTIMPL; }
    STDMETHODIMP CanSeekForward(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP CanSeekBackward(LONG*) override { return E_NOTIMPL; }

private:
    static const dvsupport::InterfaceRow<StagedGraph> kInterfaces[3];
    StagedAudioStream* owner_;
};

const dvsupport::InterfaceRow<StagedGraph> StagedGraph::kInterfaces[3] = {
    {&IID_IGraphBuilder, &dvsupport::AsInterface<StagedGraph, IGraphBuilder>},
    {&IID_IFilterGraph, &dvsupport::AsInterface<StagedGraph, IGraphBuilder>},
    {&IID_IMediaPosition, &dvsupport::AsInterface<StagedGraph, IMediaPosition>},
};

class StagedSample final : public dvsupport::SingleInterfaceObject<IAudioStreamSample> {
public:
    StagedSample(StagedAudioStream* owner, IAudioData* data)
        : SingleInterfaceObject(IID_IAudioStreamSample, &IID_IStreamSample),
          owner_(owner),
          data_(ComPtr<IAudioData>::Share(data)) {}
    STDMETHODIMP GetMediaStream(IMediaStream**) override { return E_NOTIMPL; }
    STDMETHODIMP GetSampleTimes(STREAM_TIME*, STREAM_TIME*, STREAM_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSampleTimes(const STREAM_TIME*, const STREAM_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP Update(DWORD, HANDLE event, PAPCFUNC, DWORD_PTR) override {
        owner_->journal_.updates++;
        owner_->journal_.order.push_back("update");
        StagedRead read;
        if (!owner_->script_.empty()) {
            read = owner_->script_.front();
            owner_->script_.pop_front();
        }
        if (read.kind == StagedRead::kEndOfStream) return MS_S_ENDOFSTREAM;
        if (read.kind == StagedRead::kNeverComplete) {
            owner_->pending_ = true;
            return MS_S_PENDING;
        }
        DWORD size = 0, actual = 0;
        BYTE* buffer = nullptr;
        data_->GetInfo(&size, &buffer, &actual);
        owner_->lastBuffer_ = buffer;
        const DWORD n = read.bytes < 0 || DWORD(read.bytes) > size ? size : DWORD(read.bytes);
        for (DWORD i = 0; i < n; ++i) buffer[i] = StagedAudioStream::ByteAt(owner_->position_, i);
        data_->SetActual(n);
        owner_->ended_ = read.kind == StagedRead::kLast;
        if (event) SetEvent(event);
        return MS_S_PENDING;
    }
    STDMETHODIMP CompletionStatus(DWORD flags, DWORD) override {
        if (flags & COMPSTAT_ABORT) {
            owner_->journal_.aborts++;
            owner_->journal_.order.push_back("abort");
            owner_->pending_ = false;
            return E_ABORT;
        }
        if (owner_->pending_) return MS_S_PENDING;
        return owner_->ended_ ? MS_S_ENDOFSTREAM : S_OK;
    }
    STDMETHODIMP GetAudioData(IAudioData** data) override {
        *data = ComPtr<IAudioData>::Share(data_.Get()).Detach();
        return S_OK;
    }

private:
    StagedAudioStream* owner_;
    ComPtr<IAudioData> data_;
};

class StagedMediaStream final : public dvsupport::SingleInterfaceObject<IAudioMediaStream> {
public:
    explicit StagedMediaStream(StagedAudioStream* owner)
        : SingleInterfaceObject(IID_IAudioMediaStream, &IID_IMediaStream), owner_(owner) {}
    STDMETHODIMP GetMultiMediaStream(IMultiMediaStream**) override { return E_NOTIMPL; }
    STDMETHODIMP GetInformation(MSPID* purpose, STREAM_TYPE* type) override {
        if (purpose) *purpose = MSPID_PrimaryAudio;
        if (type) *type = STREAMTYPE_READ;
        return S_OK;
    }
    STDMETHODIMP SetSameFormat(IMediaStream*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP AllocateSample(DWORD, IStreamSample**) override { return E_NOTIMPL; }
    STDMETHODIMP CreateSharedSample(IStreamSample*, DWORD, IStreamSample**) override { return E_NOTIMPL; }
    STDMETHODIMP SendEndOfStream(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetFormat(WAVEFORMATEX* format) override {
        *format = owner_->format_;
        return S_OK;
    }
    STDMETHODIMP SetFormat(const WAVEFORMATEX*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateSample(IAudioData* data, DWORD, IAudioStreamSample** sample) override {
        if (!data || !sample) return E_POINTER;
        *sample = new StagedSample(owner_, data);
        return S_OK;
    }

private:
    StagedAudioStream* owner_;
};

class StagedMultiMediaStream final : public dvsupport::SingleInterfaceObject<IAMMultiMediaStream> {
public:
    explicit StagedMultiMediaStream(StagedAudioStream* owner)
        : SingleInterfaceObject(IID_IAMMultiMediaStream, &IID_IMultiMediaStream), owner_(owner) {}
    STDMETHODIMP GetInformation(DWORD*, STREAM_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaStream(REFMSPID purpose, IMediaStream** stream) override {
        *stream = nullptr;
        if (purpose != MSPID_PrimaryAudio || owner_->noAudio_) return MS_E_NOSTREAM;
        *stream = new StagedMediaStream(owner_);
        return S_OK;
    }
    STDMETHODIMP EnumMediaStreams(LONG, IMediaStream**) override { return E_NOTIMPL; }
    STDMETHODIMP GetState(STREAM_STATE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetState(STREAM_STATE state) override {
        if (state == STREAMSTATE_RUN) owner_->journal_.running = true;
        return S_OK;
    }
    STDMETHODIMP GetTime(STREAM_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDuration(STREAM_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP Seek(STREAM_TIME) override { return E_NOTIMPL; }
    STDMETHODIMP GetEndOfStreamEventHandle(HANDLE*) override { return E_NOTIMPL; }
    STDMETHODIMP Initialize(STREAM_TYPE, DWORD, IGraphBuilder*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFilterGraph(IGraphBuilder** graph) override {
        *graph = new StagedGraph(owner_);
        return S_OK;
    }
    STDMETHODIMP GetFilter(IMediaStreamFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP AddMediaStream(IUnknown*, const MSPID*, DWORD, IMediaStream**) override { return E_NOTIMPL; }
    STDMETHODIMP OpenFile(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP OpenMoniker(IBindCtx*, IMoniker*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Render(DWORD) override { return E_NOTIMPL; }

private:
    StagedAudioStream* owner_;
};

}  // namespace

StagedAudioStream::StagedAudioStream(const WAVEFORMATEX& format) : format_(format) {}
StagedAudioStream::~StagedAudioStream() = default;

IAMMultiMediaStream* StagedAudioStream::Stream() { return new StagedMultiMediaStream(this); }

void StagedAudioStream::Script(std::vector<StagedRead> reads) { script_.assign(reads.begin(), reads.end()); }

void StagedAudioStream::NoteBufferFreed(const void* block) {
    journal_.order.push_back("release-buffer");
    if (block == lastBuffer_ || lastBuffer_ == nullptr) {
        journal_.pendingWhenBufferFreed = pending_;
        journal_.abortedBeforeBufferFreed = journal_.aborts > 0;
    }
}

uint8_t StagedAudioStream::ByteAt(double seconds, size_t index) {
    const long tenths = std::lround(seconds * 10.0);
    return uint8_t(tenths * 37 + index * 11 + 1);
}
