// The pins of TestFilter. They share the filter's reference count, as DirectShow pins do, and
// follow the documented connection protocol: the output pin proposes types (the receiver's
// first, then its own) through ReceiveConnection, then settles the allocator with the input
// pin (GetAllocatorRequirements, GetAllocator or a new CLSID_MemoryAllocator, SetProperties,
// NotifyAllocator).
#pragma once

#include "common/com_ptr.h"
#include "tests/dshow/test_media.h"

#include <mutex>
#include <string>
#include <vector>

namespace dshowtest {

class TestFilter;

class TestPin : public IPin {
public:
    TestPin(TestFilter& filter, PIN_DIRECTION direction, std::u16string name,
            std::vector<GUID> subtypes);
    virtual ~TestPin();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    bool Accepts(const AM_MEDIA_TYPE& mt) const;
    ComPtr<IPin> Peer() const;
    const std::u16string& Name() const { return name_; }

protected:
    virtual void OnDisconnect() {}

    TestFilter& filter_;
    const PIN_DIRECTION direction_;
    const std::u16string name_;
    const std::vector<GUID> subtypes_;

    mutable std::mutex lock_;
    ComPtr<IPin> peer_;
    AM_MEDIA_TYPE type_ = {};
};

class TestOutputPin final : public TestPin {
public:
    TestOutputPin(TestFilter& filter, std::vector<GUID> subtypes);

    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP EndOfStream() override;

    ComPtr<IMemAllocator> Allocator() const;
    ComPtr<IMemInputPin> PeerInput() const;
    ALLOCATOR_PROPERTIES Negotiated() const;
    HRESULT Commit();
    void Decommit();

protected:
    void OnDisconnect() override;

private:
    HRESULT TryType(IPin* receivePin, const AM_MEDIA_TYPE& mt);
    HRESULT DecideAllocator(IPin* receivePin);

    ComPtr<IMemAllocator> allocator_;
    ComPtr<IMemInputPin> peerInput_;
    ALLOCATOR_PROPERTIES negotiated_ = {};
};

class TestInputPin final : public TestPin, public IMemInputPin {
public:
    TestInputPin(TestFilter& filter, std::vector<GUID> subtypes);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP EndOfStream() override;

    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    ComPtr<IMemAllocator> Notified() const;

protected:
    void OnDisconnect() override;

private:
    ComPtr<IMemAllocator> ownAllocator_;
    ComPtr<IMemAllocator> notified_;
};

}  // namespace dshowtest
