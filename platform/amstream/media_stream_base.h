// What the multimedia stream's two media streams share: their reference count, their purpose,
// the link back to the multimedia stream that made them, the shared clock, and the
// IMediaStream methods a read stream answers the same way.
#pragma once

#include <mmstream.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/amstream/stream_clock.h"
#include "platform/support/single_interface_object.h"

namespace dvamstream {

template <class Interface>
class MediaStreamBase : public dvsupport::SingleInterfaceObject<Interface> {
public:
    // IMediaStream
    STDMETHODIMP GetMultiMediaStream(IMultiMediaStream** out) override {
        if (!out) return E_POINTER;
        std::lock_guard<std::mutex> guard(parentLock_);
        *out = parent_;
        if (!parent_) return E_UNEXPECTED;
        parent_->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetInformation(MSPID* purpose, STREAM_TYPE* type) override {
        if (purpose) *purpose = purpose_;
        if (type) *type = STREAMTYPE_READ;
        return S_OK;
    }
    STDMETHODIMP SetSameFormat(IMediaStream*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP CreateSharedSample(IStreamSample*, DWORD, IStreamSample** sample) override {
        if (sample) *sample = nullptr;
        return E_NOTIMPL;
    }
    // Only a write stream can be ended by its user.
    STDMETHODIMP SendEndOfStream(DWORD) override { return MS_E_INVALIDSTREAMTYPE; }

    // The multimedia stream, which holds a reference on this stream, unlinks itself as it goes.
    void SetParent(IMultiMediaStream* parent) {
        std::lock_guard<std::mutex> guard(parentLock_);
        parent_ = parent;
    }
    const std::shared_ptr<StreamClock>& Clock() const { return clock_; }

protected:
    // `iid` is the stream's own interface, which extends IMediaStream.
    MediaStreamBase(REFIID iid, const MSPID& purpose, std::shared_ptr<StreamClock> clock)
        : dvsupport::SingleInterfaceObject<Interface>(iid, &IID_IMediaStream),
          purpose_(purpose),
          clock_(std::move(clock)) {}
    ~MediaStreamBase() override = default;

private:
    const MSPID purpose_;
    const std::shared_ptr<StreamClock> clock_;
    std::mutex parentLock_;
    IMultiMediaStream* parent_ = nullptr;  // no reference: the parent holds this stream
};

// The flags and arguments IStreamSample::Update accepts here: a synchronous update, or an
// asynchronous one announced by an event or by SSUPDATE_ASYNC alone. Completion routines
// (APCs) and continuous updates are not offered.
inline HRESULT CheckUpdateArguments(DWORD flags, HANDLE event, PAPCFUNC apc) {
    if (flags & ~DWORD(SSUPDATE_ASYNC | SSUPDATE_CONTINUOUS)) return E_INVALIDARG;
    if ((flags & SSUPDATE_ASYNC) && (event || apc)) return E_INVALIDARG;
    if (apc || (flags & SSUPDATE_CONTINUOUS)) return E_NOTIMPL;
    return S_OK;
}

}  // namespace dvamstream
