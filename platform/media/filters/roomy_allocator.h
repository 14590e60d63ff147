// RoomyAllocator: the allocator a filter that holds its input samples offers upstream. It is
// the platform's memory allocator, except that it grants at least a given number of buffers
// whatever the upstream pin asks for (an allocator may grant more than requested), so an
// upstream that asks for one buffer still finds a free one while the filter holds others.
#pragma once

#include <atomic>

#include "common/com_ptr.h"
#include "dshow.h"

#include "platform/support/single_interface_object.h"
#include "platform/support/system_libraries.h"

namespace dvmedia {

class RoomyAllocator final : public dvsupport::SingleInterfaceObject<IMemAllocator> {
public:
    // A new allocator with one reference, granting at least `minimumBuffers`; null when the
    // platform's allocator cannot be created.
    static ComPtr<IMemAllocator> Create(long minimumBuffers);

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override { return inner_->GetProperties(props); }
    STDMETHODIMP Commit() override { return inner_->Commit(); }
    STDMETHODIMP Decommit() override { return inner_->Decommit(); }
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                           DWORD flags) override {
        return inner_->GetBuffer(sample, start, end, flags);
    }
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override { return inner_->ReleaseBuffer(sample); }

private:
    RoomyAllocator(ComPtr<IMemAllocator> inner, long minimumBuffers)
        : SingleInterfaceObject(IID_IMemAllocator, nullptr, &dvsupport::kDvCodecLibrary),
          inner_(std::move(inner)),
          minimumBuffers_(minimumBuffers) {}
    ~RoomyAllocator() = default;

    const ComPtr<IMemAllocator> inner_;   // the samples come from it and go back to it
    const long minimumBuffers_;
};

}  // namespace dvmedia
