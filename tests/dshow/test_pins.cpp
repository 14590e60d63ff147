#include "tests/dshow/test_pins.h"

#include "tests/dshow/test_enumerators.h"
#include "tests/dshow/test_filter.h"

#include <algorithm>
#include <cstring>

namespace dshowtest {


TestPin::TestPin(TestFilter& filter, PIN_DIRECTION direction, std::u16string name,
                 std::vector<GUID> subtypes)
    : filter_(filter), direction_(direction), name_(std::move(name)), subtypes_(std::move(subtypes)) {}

TestPin::~TestPin() = default;

STDMETHODIMP TestPin::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *ppv = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
STDMETHODIMP_(ULONG) TestPin::AddRef() { return filter_.AddRef(); }
STDMETHODIMP_(ULONG) TestPin::Release() { return filter_.Release(); }

STDMETHODIMP TestPin::Disconnect() {
    if (!filter_.Stopped()) return VFW_E_NOT_STOPPED;
    ComPtr<IPin> peer;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!peer_) return S_FALSE;
        peer = std::move(peer_);
        type_ = AM_MEDIA_TYPE{};
    }
    OnDisconnect();
    return S_OK;
}

STDMETHODIMP TestPin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *pin = ComPtr<IPin>(peer_).Detach();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP TestPin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!peer_) {
        *mt = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    *mt = type_;  // no format block: nothing to copy deeply
    return S_OK;
}

STDMETHODIMP TestPin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = &filter_;
    filter_.AddRef();
    info->dir = direction_;
    std::fill(std::begin(info->achName), std::end(info->achName), u'\0');
    std::copy(name_.begin(), name_.end(), info->achName);
    return S_OK;
}

STDMETHODIMP TestPin::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir) return E_POINTER;
    *dir = direction_;
    return S_OK;
}

STDMETHODIMP TestPin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(WCHAR)));
    std::memcpy(*id, name_.c_str(), (name_.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

STDMETHODIMP TestPin::QueryAccept(const AM_MEDIA_TYPE* mt) {
    return mt && Accepts(*mt) ? S_OK : S_FALSE;
}

STDMETHODIMP TestPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    return EnumerateVideoTypes(subtypes_, types);
}

STDMETHODIMP TestPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP TestPin::BeginFlush() { return S_OK; }
STDMETHODIMP TestPin::EndFlush() { return S_OK; }
STDMETHODIMP TestPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

bool TestPin::Accepts(const AM_MEDIA_TYPE& mt) const {
    return mt.majortype == MEDIATYPE_Video &&
           std::find(subtypes_.begin(), subtypes_.end(), mt.subtype) != subtypes_.end();
}

ComPtr<IPin> TestPin::Peer() const {
    std::lock_guard<std::mutex> guard(lock_);
    return peer_;
}

// ---- Output ------------------------------------------------------------------------------------

TestOutputPin::TestOutputPin(TestFilter& filter, std::vector<GUID> subtypes)
    : TestPin(filter, PINDIR_OUTPUT, u"Out", std::move(subtypes)) {}

STDMETHODIMP TestOutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) {
    if (!receivePin) return E_POINTER;
    if (Peer()) return VFW_E_ALREADY_CONNECTED;
    if (!filter_.Stopped()) return VFW_E_NOT_STOPPED;
    if (mt && mt->majortype != GUID_NULL && mt->subtype != GUID_NULL) return TryType(receivePin, *mt);
    // The receiver's preferences first, then ours.
    std::vector<GUID> candidates;
    ComPtr<IEnumMediaTypes> theirs;
    if (SUCCEEDED(receivePin->EnumMediaTypes(theirs.Put())) && theirs) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        while (theirs->Next(1, &type, &fetched) == S_OK && fetched == 1) {
            if (type->majortype == MEDIATYPE_Video) candidates.push_back(type->subtype);
            CoTaskMemFree(type->pbFormat);
            CoTaskMemFree(type);
        }
    }
    candidates.insert(candidates.end(), subtypes_.begin(), subtypes_.end());
    for (const GUID& subtype : candidates) {
        AM_MEDIA_TYPE candidate = VideoType(subtype);
        if (mt && mt->subtype != GUID_NULL && mt->subtype != subtype) continue;
        if (!Accepts(candidate)) continue;
        if (SUCCEEDED(TryType(receivePin, candidate))) return S_OK;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT TestOutputPin::TryType(IPin* receivePin, const AM_MEDIA_TYPE& mt) {
    if (!Accepts(mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = receivePin->ReceiveConnection(this, &mt);
    if (FAILED(hr)) return hr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        peer_ = ComPtr<IPin>::Share(receivePin);
        type_ = mt;
    }
    hr = DecideAllocator(receivePin);
    if (FAILED(hr)) {
        receivePin->Disconnect();
        Disconnect();
    }
    return hr;
}

HRESULT TestOutputPin::DecideAllocator(IPin* receivePin) {
    ComPtr<IMemInputPin> input;
    if (FAILED(receivePin->QueryInterface(IID_IMemInputPin, input.PutVoid()))) return E_NOINTERFACE;
    ALLOCATOR_PROPERTIES wanted = {};
    input->GetAllocatorRequirements(&wanted);
    ComPtr<IMemAllocator> allocator;
    if (FAILED(input->GetAllocator(allocator.Put())) || !allocator) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IMemAllocator, allocator.PutVoid());
        if (FAILED(hr)) return hr;
    }
    const TestFilterConfig& config = filter_.Config();
    wanted.cBuffers = std::max(wanted.cBuffers, config.bufferCount);
    wanted.cbBuffer = std::max(wanted.cbBuffer, config.bufferSize);
    if (wanted.cbAlign == 0) wanted.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    hr = input->NotifyAllocator(allocator.Get(), FALSE);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(lock_);
    allocator_ = allocator;
    peerInput_ = input;
    negotiated_ = actual;
    return S_OK;
}

STDMETHODIMP TestOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }
STDMETHODIMP TestOutputPin::EndOfStream() { return E_UNEXPECTED; }

void TestOutputPin::OnDisconnect() {
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> guard(lock_);
        allocator = std::move(allocator_);
        peerInput_.Reset();
    }
    if (allocator) allocator->Decommit();
}

ComPtr<IMemAllocator> TestOutputPin::Allocator() const {
    std::lock_guard<std::mutex> guard(lock_);
    return allocator_;
}

ComPtr<IMemInputPin> TestOutputPin::PeerInput() const {
    std::lock_guard<std::mutex> guard(lock_);
    return peerInput_;
}

ALLOCATOR_PROPERTIES TestOutputPin::Negotiated() const {
    std::lock_guard<std::mutex> guard(lock_);
    return negotiated_;
}

HRESULT TestOutputPin::Commit() {
    ComPtr<IMemAllocator> allocator = Allocator();
    return allocator ? allocator->Commit() : S_FALSE;
}

void TestOutputPin::Decommit() {
    ComPtr<IMemAllocator> allocator = Allocator();
    if (allocator) allocator->Decommit();
}

// ---- Input -------------------------------------------------------------------------------------

TestInputPin::TestInputPin(TestFilter& filter, std::vector<GUID> subtypes)
    : TestPin(filter, PINDIR_INPUT, u"In", std::move(subtypes)) {}

STDMETHODIMP TestInputPin::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMemInputPin) {
        *ppv = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return TestPin::QueryInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) TestInputPin::AddRef() { return TestPin::AddRef(); }
STDMETHODIMP_(ULONG) TestInputPin::Release() { return TestPin::Release(); }

STDMETHODIMP TestInputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

STDMETHODIMP TestInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
    if (!connector || !mt) return E_POINTER;
    if (!filter_.Stopped()) return VFW_E_NOT_STOPPED;
    if (!Accepts(*mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard<std::mutex> guard(lock_);
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    peer_ = ComPtr<IPin>::Share(connector);
    type_ = *mt;
    return S_OK;
}

STDMETHODIMP TestInputPin::EndOfStream() { return filter_.OnEndOfStream(); }

STDMETHODIMP TestInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    *allocator = nullptr;
    if (!filter_.Config().provideAllocator) return VFW_E_NO_ALLOCATOR;
    std::lock_guard<std::mutex> guard(lock_);
    if (!ownAllocator_) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IMemAllocator, ownAllocator_.PutVoid());
        if (FAILED(hr)) return hr;
    }
    *allocator = ComPtr<IMemAllocator>(ownAllocator_).Detach();
    return S_OK;
}

STDMETHODIMP TestInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
    if (!allocator) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    notified_ = ComPtr<IMemAllocator>::Share(allocator);
    return S_OK;
}

STDMETHODIMP TestInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    const ALLOCATOR_PROPERTIES& wanted = filter_.Config().requirements;
    if (wanted.cBuffers == 0) return E_NOTIMPL;
    *props = wanted;
    return S_OK;
}

STDMETHODIMP TestInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    return filter_.OnReceive(sample);
}

STDMETHODIMP TestInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    long done = 0;
    HRESULT hr = S_OK;
    while (done < count && (hr = Receive(samples[done])) == S_OK) ++done;
    if (processed) *processed = done;
    return hr;
}

STDMETHODIMP TestInputPin::ReceiveCanBlock() { return S_FALSE; }

ComPtr<IMemAllocator> TestInputPin::Notified() const {
    std::lock_guard<std::mutex> guard(lock_);
    return notified_;
}

void TestInputPin::OnDisconnect() {
    std::lock_guard<std::mutex> guard(lock_);
    notified_.Reset();
}

}  // namespace dshowtest
