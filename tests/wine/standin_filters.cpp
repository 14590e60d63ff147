/*
 * Three DirectShow filters take the places of an export graph's encoder, multiplexer and file
 * writer and note what reaches them in the record of standin_store.h. A picture is recorded at the
 * encoder's input and leaves as a blank, numbered sample; the multiplexer records video and sound
 * on separate inputs and sends no data on, only the end of the stream; the file writer turns that
 * end into EC_COMPLETE. Samples run under streaming locks, connections and state changes under the
 * filter's m_lock. Pausing a stopped filter clears its per-run state, so the counting starts
 * afresh with each run.
 */
#include "tests/wine/standin_filters.h"

#include "common/dv_facts.h"
#include "tests/wine/standin_store.h"

#include <new>
#include <string.h>

namespace standins {
namespace {

// The encoder's output sample: a DV frame's size, its first word the picture's running number.
constexpr LONG kEncodedBytes = dv::kNtsc.bytesPerFrame;
// The multiplexer's output delivers no sample, so this size only has to carry the allocator
// negotiation through.
constexpr LONG kStreamBufferBytes = 4096;

// Makes the object behind each class table entry. Constructors report their failures through phr,
// and the object is returned even then; only a failed allocation gives null.
template <typename Filter>
CUnknown* Create(LPUNKNOWN outer, HRESULT* phr) {
    // The constructors and the out-of-memory line write through phr unchecked, so a null one is
    // pointed at a local.
    HRESULT ignored = S_OK;
    if (!phr) phr = &ignored;
    CUnknown* filter = new (std::nothrow) Filter(outer, phr);
    if (!filter) *phr = E_OUTOFMEMORY;
    return filter;
}

// The encoder's output type: NTSC DV video, one frame's bytes per sample.
void MakeDvType(CMediaType* type) {
    // AllocFormatBuffer can return null when memory runs out. This function has no result to say
    // so, which is why GetMediaType looks at Format() afterwards.
    auto* info =
        reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!info) return;
    // The new buffer is not cleared by its allocation; the rectangles, bit rates and other fields
    // not set below must read as zero.
    memset(info, 0, sizeof(VIDEOINFOHEADER));
    info->AvgTimePerFrame = dv::kNtsc.avgTimePerFrame;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = dv::kNtsc.width;
    info->bmiHeader.biHeight = dv::kNtsc.height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biCompression = dv::kFourccDvsd;
    info->bmiHeader.biSizeImage = kEncodedBytes;
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&MEDIASUBTYPE_dvsd);
    type->SetFormatType(&FORMAT_VideoInfo);
    type->SetSampleSize(kEncodedBytes);
}

// Settles the allocator for both output pins. One buffer is enough: the encoder releases each
// sample right after delivering it, and the multiplexer's output sends none.
HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG bytes) {
    if (!allocator || !request) return E_POINTER;
    request->cBuffers = 1;
    request->cbBuffer = bytes;
    // A peer with no wish leaves the alignment at 0, which is raised to 1, meaning any address.
    if (request->cbAlign <= 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may succeed and still grant less than was asked, so the connection fails here
    // rather than letting DeliverEncoded write past a short buffer.
    return actual.cbBuffer < bytes ? E_FAIL : S_OK;
}

// Counts the filter's life in the record, so the runner sees that the export released all.
class CountedFilter : public CBaseFilter {
public:
    // CBaseFilter is constructed before m_lock and receives only its address. The count goes up
    // here and down in the destructor, so the two totals match only when every filter has been
    // freed.
    CountedFilter(LPUNKNOWN outer, REFCLSID clsid) : CBaseFilter(nullptr, outer, &m_lock, clsid) {
        RecordCreated();
    }
    ~CountedFilter() override { RecordDestroyed(); }

protected:
    CCritSec m_lock;
};

// ---- DV video encoder ---------------------------------------------------------------------

class Encoder : public CountedFilter {
public:
    // Both pins take the address of m_lock, which lives in the base class and therefore exists
    // before they are built.
    Encoder(LPUNKNOWN outer, HRESULT* phr)
        : CountedFilter(outer, CLSID_DVVideoEnc), m_input(this, phr), m_output(this, phr) {}

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override {
        if (n == 0) return &m_input;
        if (n == 1) return &m_output;
        return nullptr;
    }

private:
    class Input : public CBaseInputPin {
    public:
        Input(Encoder* owner, HRESULT* phr)
            : CBaseInputPin(nullptr, owner, &owner->m_lock, phr, OLESTR("Input")), m_owner(owner) {}

        // S_FALSE refuses a type. The format's length is tested before its header is read, as a
        // shorter block would be read past its end. The height must match with its sign, so a
        // top-down picture, whose biHeight is negative, is refused too.
        HRESULT CheckMediaType(const CMediaType* type) override {
            if (*type->Type() != MEDIATYPE_Video || *type->Subtype() != MEDIASUBTYPE_RGB24)
                return S_FALSE;
            if (*type->FormatType() != FORMAT_VideoInfo ||
                type->FormatLength() < sizeof(VIDEOINFOHEADER))
                return S_FALSE;
            const auto& header =
                reinterpret_cast<const VIDEOINFOHEADER*>(type->Format())->bmiHeader;
            return header.biWidth == dv::kNtsc.width && header.biHeight == dv::kNtsc.height
                       ? S_OK
                       : S_FALSE;
        }
        // The base pins call this once CheckMediaType has accepted the type, so the record holds
        // the type of the latest connection and not every type that was offered.
        HRESULT SetMediaType(const CMediaType* type) override {
            RecordPictureType(*type);
            return CBaseInputPin::SetMediaType(type);
        }
        // The base Receive gives S_FALSE while flushing and an error when stopped; such samples
        // are neither recorded nor encoded. The lock is held through the delivery, so the next
        // picture waits until the multiplexer has taken this one and the order is kept.
        STDMETHODIMP Receive(IMediaSample* sample) override {
            CAutoLock streaming(&m_owner->m_streamLock);
            HRESULT hr = CBaseInputPin::Receive(sample);
            if (hr != S_OK) return hr;
            RecordSample(kStandInPictures, sample);
            return m_owner->m_output.DeliverEncoded(sample);
        }
        // Takes the same lock as Receive, so the end cannot overtake a picture still on its way to
        // the multiplexer.
        STDMETHODIMP EndOfStream() override {
            CAutoLock streaming(&m_owner->m_streamLock);
            HRESULT hr = CheckStreaming();
            if (hr != S_OK) return hr;
            RecordEndOfStream(kStandInPictures);
            return m_owner->m_output.DeliverEndOfStream();
        }

    private:
        Encoder* m_owner;
    };

    class Output : public CBaseOutputPin {
    public:
        Output(Encoder* owner, HRESULT* phr)
            : CBaseOutputPin(nullptr, owner, &owner->m_lock, phr, OLESTR("Output")) {}

        HRESULT CheckMediaType(const CMediaType* type) override {
            return *type->Type() == MEDIATYPE_Video && *type->Subtype() == MEDIASUBTYPE_dvsd
                       ? S_OK
                       : S_FALSE;
        }
        // Offers a single type at position 0. VFW_S_NO_MORE_ITEMS is a success code that ends the
        // enumeration.
        HRESULT GetMediaType(int position, CMediaType* type) override {
            if (position < 0) return E_INVALIDARG;
            if (position > 0) return VFW_S_NO_MORE_ITEMS;
            MakeDvType(type);
            return type->Format() ? S_OK : E_OUTOFMEMORY;
        }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
            return SizeBuffers(allocator, request, kEncodedBytes);
        }
        // One encoded sample per picture, stamped like the picture, numbered in order.
        HRESULT DeliverEncoded(IMediaSample* picture) {
            // With nothing connected downstream the picture is dropped but reported as taken, so
            // the sender carries on and the input is still recorded.
            if (!IsConnected()) return S_OK;
            REFERENCE_TIME start = 0, stop = 0;
            // An unstamped picture must give an unstamped sample, not one stamped 0 to 0, so the
            // outcome is kept for the SetTime below.
            const bool timed = SUCCEEDED(picture->GetTime(&start, &stop));
            IMediaSample* encoded = nullptr;
            HRESULT hr = GetDeliveryBuffer(&encoded, nullptr, nullptr, 0);
            if (FAILED(hr)) return hr;
            BYTE* data = nullptr;
            encoded->GetPointer(&data);
            // The allocator hands the same buffer out again and again, so the last number is wiped
            // first. The third picture of a run gives a sample that starts 02 00 00 00 and is zero
            // from there on.
            memset(data, 0, size_t(kEncodedBytes));
            memcpy(data, &m_sequence, sizeof m_sequence);
            ++m_sequence;
            encoded->SetActualDataLength(kEncodedBytes);
            encoded->SetSyncPoint(TRUE);
            if (timed) encoded->SetTime(&start, &stop);
            hr = Deliver(encoded);
            // Gives back the reference from GetDeliveryBuffer, also when Deliver failed. With a
            // single buffer in the allocator, a sample kept here would block the next
            // GetDeliveryBuffer call.
            encoded->Release();
            return hr;
        }
        // Runs when the filter leaves the stopped state, not on a pause in mid-run, so the numbers
        // start at 0 for each run and go on across a pause.
        HRESULT Active() override {
            m_sequence = 0;
            return CBaseOutputPin::Active();
        }

    private:
        LONG m_sequence = 0;
    };

    CCritSec m_streamLock;
    Input m_input;
    Output m_output;
};

// ---- AVI multiplexer ----------------------------------------------------------------------

class Multiplexer : public CountedFilter {
public:
    Multiplexer(LPUNKNOWN outer, HRESULT* phr)
        : CountedFilter(outer, CLSID_AviDest),
          m_output(this, phr),
          m_video(this, phr, OLESTR("Input 01"), kStandInEncoded),
          m_sound(this, phr, OLESTR("Input 02"), kStandInSound) {}

    // The second input exists only once the first is connected.
    int GetPinCount() override { return m_video.IsConnected() ? 3 : 2; }
    // Must agree with GetPinCount: index 2 is valid only while the video input is connected, and
    // null marks the end of the pins.
    CBasePin* GetPin(int n) override {
        if (n == 0) return &m_output;
        if (n == 1) return &m_video;
        if (n == 2 && m_video.IsConnected()) return &m_sound;
        return nullptr;
    }
    STDMETHODIMP Pause() override {
        {
            CAutoLock lock(&m_lock);
            // Only a start from stopped clears the count. If video has ended (1) and the graph
            // pauses and resumes, the sound's end must still bring it to 2. It is cleared before
            // the base class starts the pins, ahead of any end of the new run.
            if (m_State == State_Stopped) m_ended = 0;
        }
        return CBaseFilter::Pause();
    }

private:
    class Input : public CBaseInputPin {
    public:
        Input(Multiplexer* owner, HRESULT* phr, LPCWSTR name, StandInStream stream)
            : CBaseInputPin(nullptr, owner, &owner->m_lock, phr, name),
              m_owner(owner),
              m_stream(stream) {}

        // The video input looks at the major type alone; the sound input insists on PCM with a
        // wave format.
        HRESULT CheckMediaType(const CMediaType* type) override {
            if (m_stream == kStandInEncoded)
                return *type->Type() == MEDIATYPE_Video ? S_OK : S_FALSE;
            if (*type->Type() != MEDIATYPE_Audio || *type->Subtype() != MEDIASUBTYPE_PCM)
                return S_FALSE;
            // The fields that RecordSoundType reads end with wBitsPerSample at byte 16
            // (2+2+4+4+2+2), so a format without the trailing cbSize passes.
            return *type->FormatType() == FORMAT_WaveFormatEx && type->FormatLength() >= 16
                       ? S_OK
                       : S_FALSE;
        }
        HRESULT SetMediaType(const CMediaType* type) override {
            if (m_stream == kStandInSound) RecordSoundType(*type);
            return CBaseInputPin::SetMediaType(type);
        }
        HRESULT CompleteConnect(IPin* peer) override {
            HRESULT hr = CBaseInputPin::CompleteConnect(peer);
            // The new version makes pin enumerators already handed out report that they are out of
            // step, so a caller lists the pins again and finds "Input 02".
            if (SUCCEEDED(hr) && m_stream == kStandInEncoded) m_owner->IncrementPinVersion();
            return hr;
        }
        HRESULT BreakConnect() override {
            HRESULT hr = CBaseInputPin::BreakConnect();
            // The sound input vanishes from the pin list along with this connection, so
            // enumerators have to be renewed here as well.
            if (m_stream == kStandInEncoded) m_owner->IncrementPinVersion();
            return hr;
        }
        // Each input has its own streaming lock, so the video and sound threads do not wait for
        // one another here. The sample ends its way in the record.
        STDMETHODIMP Receive(IMediaSample* sample) override {
            CAutoLock streaming(&m_streamLock);
            HRESULT hr = CBaseInputPin::Receive(sample);
            if (hr != S_OK) return hr;
            RecordSample(m_stream, sample);
            return S_OK;
        }
        STDMETHODIMP EndOfStream() override {
            {
                CAutoLock streaming(&m_streamLock);
                HRESULT hr = CheckStreaming();
                if (hr != S_OK) return hr;
                RecordEndOfStream(m_stream);
            }
            // Called after the streaming lock is released, since the last end goes on through the
            // file writer and out to the graph.
            return m_owner->InputEnded();
        }

    private:
        Multiplexer* m_owner;
        StandInStream m_stream;
        CCritSec m_streamLock;
    };

    class Output : public CBaseOutputPin {
    public:
        Output(Multiplexer* owner, HRESULT* phr)
            : CBaseOutputPin(nullptr, owner, &owner->m_lock, phr, OLESTR("AVI Out")) {}

        HRESULT CheckMediaType(const CMediaType* type) override {
            return *type->Type() == MEDIATYPE_Stream ? S_OK : S_FALSE;
        }
        HRESULT GetMediaType(int position, CMediaType* type) override {
            if (position < 0) return E_INVALIDARG;
            if (position > 0) return VFW_S_NO_MORE_ITEMS;
            type->SetType(&MEDIATYPE_Stream);
            type->SetSubtype(&MEDIASUBTYPE_Avi);
            type->SetFormatType(&GUID_NULL);
            type->SetSampleSize(1);
            return S_OK;
        }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
            return SizeBuffers(allocator, request, kStreamBufferBytes);
        }
    };

    // Called on each input's streaming thread; the last connected input to end passes the end
    // on to the file writer.
    HRESULT InputEnded() {
        bool last = false;
        {
            CAutoLock lock(&m_endLock);
            const int connected = (m_video.IsConnected() ? 1 : 0) + (m_sound.IsConnected() ? 1 : 0);
            // With both inputs connected, the first end counts 1 of 2 and stops here, and the
            // second counts 2 of 2 and goes on; with video alone, the first is the last. Counting
            // and comparing under one lock leaves exactly one thread with the final count.
            last = ++m_ended == connected;
        }
        if (!last) return S_OK;
        RecordMultiplexerPass();
        return m_output.DeliverEndOfStream();
    }

    CCritSec m_endLock;
    int m_ended = 0;
    Output m_output;
    Input m_video;
    Input m_sound;
};

// ---- File writer --------------------------------------------------------------------------

class FileWriter : public CountedFilter, public IFileSinkFilter {
public:
    FileWriter(LPUNKNOWN outer, HRESULT* phr)
        : CountedFilter(outer, CLSID_FileWriter), m_input(this, phr) {}
    // CoTaskMemFree accepts null, so a writer that was never given a name needs no test.
    ~FileWriter() override { CoTaskMemFree(m_fileName); }

    // Both base classes bring in IUnknown; this supplies the one set of its methods that serves
    // them both. The override below adds IFileSinkFilter, which the base class does not answer
    // for.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IFileSinkFilter)
            return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_input : nullptr; }

    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        HRESULT hr = CBaseFilter::JoinFilterGraph(graph, name);
        // Leaving a graph also comes through here, with a null graph, and must not count as
        // joining.
        if (SUCCEEDED(hr) && graph) RecordWriterJoined();
        return hr;
    }
    STDMETHODIMP Pause() override {
        {
            CAutoLock lock(&m_lock);
            // A pause in mid-run keeps the flag, so a run that has reported its end does not
            // report it again.
            if (m_State == State_Stopped) m_completed = false;
        }
        return CBaseFilter::Pause();
    }

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
        // The media type is ignored. The copy is made before the old name is freed, so running out
        // of memory leaves the earlier name in place.
        if (!name) return E_POINTER;
        CAutoLock lock(&m_lock);
        const size_t length = wcslen(name);
        auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(OLECHAR)));
        if (!copy) return E_OUTOFMEMORY;
        memcpy(copy, name, (length + 1) * sizeof(OLECHAR));
        CoTaskMemFree(m_fileName);
        m_fileName = copy;
        RecordFileName(name);
        return S_OK;
    }
    // Hands out a fresh copy that the caller frees with CoTaskMemFree. Before any SetFileName it
    // fails with a null name and a zeroed type.
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override {
        if (!name) return E_POINTER;
        CAutoLock lock(&m_lock);
        *name = nullptr;
        if (type) memset(type, 0, sizeof *type);
        if (!m_fileName) return E_FAIL;
        const size_t bytes = (wcslen(m_fileName) + 1) * sizeof(OLECHAR);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*name) return E_OUTOFMEMORY;
        memcpy(*name, m_fileName, bytes);
        if (type) type->majortype = MEDIATYPE_Stream;
        return S_OK;
    }

private:
    class Input : public CBaseInputPin {
    public:
        Input(FileWriter* owner, HRESULT* phr)
            : CBaseInputPin(nullptr, owner, &owner->m_lock, phr, OLESTR("in")), m_owner(owner) {}

        HRESULT CheckMediaType(const CMediaType* type) override {
            return *type->Type() == MEDIATYPE_Stream ? S_OK : S_FALSE;
        }
        STDMETHODIMP EndOfStream() override {
            HRESULT hr = CheckStreaming();
            if (hr != S_OK) return hr;
            // Recorded before EC_COMPLETE goes out, so whoever that event wakes already finds this
            // end in the record.
            RecordWriterEndOfStream();
            m_owner->Complete();
            return S_OK;
        }

    private:
        FileWriter* m_owner;
    };

    // The file is whole once its stream ended: the writer reports that once per run.
    void Complete() {
        {
            CAutoLock lock(&m_completeLock);
            if (m_completed) return;
            m_completed = true;
        }
        // Sent with the lock released, because the call leads into the graph's own code.
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }

    CCritSec m_completeLock;
    bool m_completed = false;
    LPOLESTR m_fileName = nullptr;  // CoTaskMem, owned
    Input m_input;
};

}  // namespace

// The class table holds plain function pointers, so each filter class gets a named function around
// the template.
CUnknown* CALLBACK CreateEncoder(LPUNKNOWN outer, HRESULT* phr) {
    return Create<Encoder>(outer, phr);
}
CUnknown* CALLBACK CreateMultiplexer(LPUNKNOWN outer, HRESULT* phr) {
    return Create<Multiplexer>(outer, phr);
}
CUnknown* CALLBACK CreateFileWriter(LPUNKNOWN outer, HRESULT* phr) {
    return Create<FileWriter>(outer, phr);
}

}  // namespace standins
