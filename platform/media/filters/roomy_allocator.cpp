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

STDMETHODIMP RoomyAllocator::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) RoomyAllocator::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) RoomyAllocator::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP RoomyAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (request == nullptr) return E_POINTER;
    ALLOCATOR_PROPERTIES roomy = *request;
    roomy.cBuffers = std::max(roomy.cBuffers, minimumBuffers_);
    return inner_->SetProperties(&roomy, actual);
}

}  // namespace dvmedia
