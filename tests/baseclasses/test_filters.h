// Small filters made of the base classes for their tests: a filter with one output pin whose
// type and allocator choice a test controls, a source whose stream follows a script, and an
// event sink standing in for the graph.
#pragma once

#include <streams.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// Records the events a filter sends to its graph. Passed to JoinFilterGraph as the graph.
class RecordingEventSink : public IFilterGraph, public IMediaEventSink {
public:
    struct Event {
        long code;
        LONG_PTR param1, param2;
    };
    std::vector<Event> Events();
    IFilterGraph* AsGraph() { return this; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Notify(long code, LONG_PTR param1, LONG_PTR param2) override;

    STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }

private:
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

// A CBaseFilter with one CBaseOutputPin accepting exactly `accepted` (any type when empty),
// offering `offered`, and asking for buffers of `bufferBytes`.
class OutputFilter : public CBaseFilter {
public:
    class Pin;
    static OutputFilter* Create(std::vector<CMediaType> accepted, std::vector<CMediaType> offered,
                                long bufferBytes = 64);
    Pin* OutputPin() { return m_pin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

private:
    OutputFilter(std::vector<CMediaType> accepted, std::vector<CMediaType> offered, long bufferBytes);
    ~OutputFilter() override;
    CCritSec m_lock;
    Pin* m_pin = nullptr;
};

class OutputFilter::Pin : public CBaseOutputPin {
public:
    Pin(OutputFilter* filter, CCritSec* lock, std::vector<CMediaType> accepted, std::vector<CMediaType> offered,
        long bufferBytes);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    void TryMyTypesFirst() { m_bTryMyTypesFirst = true; }
    // Refuses the first allocator DecideBufferSize is given (the input pin's own).
    void RefuseFirstAllocator() { m_refuseFirst = true; }
    IMemAllocator* Allocator() const { return m_pAllocator; }
    std::vector<IMemAllocator*> allocatorsOffered;

private:
    std::vector<CMediaType> m_accepted, m_offered;
    long m_bufferBytes;
    bool m_refuseFirst = false;
};

// A CSource with one CSourceStream whose FillBuffer answers from a script: `fill` is called
// with the 0-based call number and the sample, and returns what FillBuffer returns.
class ScriptedSource : public CSource {
public:
    using FillScript = std::function<HRESULT(int call, IMediaSample* sample)>;
    class Stream;
    static ScriptedSource* Create(FillScript fill, HRESULT threadCreateResult = S_OK);
    Stream* OutputStream() { return m_stream; }

private:
    ScriptedSource(FillScript fill, HRESULT threadCreateResult, HRESULT* phr);
    Stream* m_stream = nullptr;
};

class ScriptedSource::Stream : public CSourceStream {
public:
    Stream(ScriptedSource* filter, HRESULT* phr, FillScript fill, HRESULT threadCreateResult);
    std::atomic<int> fillCalls{0};
    std::atomic<int> threadsCreated{0};
    std::atomic<int> threadsDestroyed{0};

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    FillScript m_fill;
    HRESULT m_threadCreateResult;
};

// The type ScriptedSource offers: an audio type with a 4-byte format.
CMediaType ScriptedType();
CMediaType TypeOf(const GUID& major, const GUID& subtype, BYTE formatByte = 0);
