#include "platform/media/filters/roomy_allocator.h"

#include <algorithm>
#include <new>

namespace dvmedia {

ComPtr<IMemAllocator> RoomyAllocator::Create(long minimumBuffers) {
    ComPtr<IMemAllocator> inner;
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                inner.PutVoid()))) {
        return {};
    }
    return ComPtr<IMemAllocator>::Adopt(new (std::nothrow) RoomyAllocator(std::move(inner), minimumBuffers));
}

STDMETHODIMP RoomyAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (request == nullptr) return E_POINTER;
    ALLOCATOR_PROPERTIES roomy = *request;
    roomy.cBuffers = std::max(roomy.cBuffers, minimumBuffers_);
    return inner_->SetProperties(&roomy, actual);
}

}  // namespace dvmedia
