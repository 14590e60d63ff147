// What the two media streams' samples share: their IUnknown, the link to the stream that
// made them, the times of what the last update brought, and the completion a caller can wait
// on or abort. Each sample adds only its buffer and its Update.
#pragma once

#include <mmstream.h>

#include <mutex>

#include "common/com_ptr.h"
#include "platform/amstream/sample_completion.h"
#include "platform/support/single_interface_object.h"

namespace dvamstream {

template <class Interface, class Stream>
class StreamSampleBase : public dvsupport::SingleInterfaceObject<Interface> {
public:
    // IStreamSample, but for Update
    STDMETHODIMP GetMediaStream(IMediaStream** stream) override {
        if (!stream) return E_POINTER;
        *stream = ComPtr<Stream>(stream_).Detach();
        return S_OK;
    }
    STDMETHODIMP GetSampleTimes(STREAM_TIME* start, STREAM_TIME* end, STREAM_TIME* current) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (start) *start = start_;
        if (end) *end = end_;
        if (current) *current = static_cast<STREAM_TIME>(stream_->Clock()->GetPosition().seconds * 1e7);
        return S_OK;
    }
    // A read stream's samples take their times from the stream.
    STDMETHODIMP SetSampleTimes(const STREAM_TIME*, const STREAM_TIME*) override {
        return MS_E_INVALIDSTREAMTYPE;
    }
    STDMETHODIMP CompletionStatus(DWORD flags, DWORD milliseconds) override {
        return completion_.Status(flags, milliseconds);
    }

protected:
    StreamSampleBase(REFIID iid, ComPtr<Stream> stream)
        : dvsupport::SingleInterfaceObject<Interface>(iid, &IID_IStreamSample), stream_(std::move(stream)) {}
    ~StreamSampleBase() override = default;

    void SetTimes(STREAM_TIME start, STREAM_TIME end) {
        std::lock_guard<std::mutex> guard(lock_);
        start_ = start;
        end_ = end;
    }

    const ComPtr<Stream> stream_;
    std::mutex lock_;  // the times, and what the sample adds
    SampleCompletion completion_;

private:
    STREAM_TIME start_ = 0, end_ = 0;
};

}  // namespace dvamstream
