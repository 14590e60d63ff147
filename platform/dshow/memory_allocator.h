// The platform's memory allocator (CLSID_MemoryAllocator): a fixed pool of equally sized,
// aligned buffers, each carried by a MediaSample. Every sample handed out holds a reference on
// the allocator, so the pool outlives the filters' last use of its memory. Thread-safe: the
// streaming threads take and return samples while the graph thread commits and decommits.
#pragma once

#include <dshow.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/support/single_interface_object.h"

namespace dvdshow {

class MediaSample;

// Exported so that its type information is shared: tests reach the object through a downcast.
class DV_PLATFORM_API MemoryAllocator final : public dvsupport::SingleInterfaceObject<IMemAllocator> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // IMemAllocator
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                           DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

    // GetBuffer calls blocked now for want of a free sample; lets a test know a caller waits.
    // Inline, so tests reach it through the object without an export.
    int BlockedGetBuffers() {
        std::lock_guard<std::mutex> guard(lock_);
        return waiting_;
    }

private:
    struct Buffer {
        std::unique_ptr<BYTE[]> memory;  // prefix + data + alignment slack
        std::unique_ptr<MediaSample> sample;
    };

    MemoryAllocator();
    ~MemoryAllocator();

    HRESULT AllocateBuffersLocked();
    void FreeBuffersLocked();
    bool OwnsSampleLocked(IMediaSample* sample) const;

    std::mutex lock_;
    std::condition_variable sampleFreed_;
    ALLOCATOR_PROPERTIES props_{};
    bool propsSet_ = false;
    bool committed_ = false;
    // Counts decommits, so that a GetBuffer waiting across a Decommit fails even when a Commit
    // follows before it wakes.
    unsigned decommits_ = 0;
    std::vector<Buffer> buffers_;
    std::vector<MediaSample*> free_;
    long outstanding_ = 0;
    int waiting_ = 0;
};

}  // namespace dvdshow
