#include "platform/support/system_libraries.h"
#include "platform/dshow/memory_allocator.h"

#include "platform/dshow/media_sample.h"

#include <cstdint>
#include <new>

namespace dvdshow {
namespace {

bool IsPowerOfTwo(long value) { return value > 0 && (value & (value - 1)) == 0; }

// Rounds `size + prefix` up to a multiple of `align`, growing only the data part, as the
// allocator reports in its actual properties. False when the result does not fit the 32-bit
// long of the Windows record.
bool RoundBufferToAlignment(long size, long prefix, long align, long* rounded) {
    const int64_t whole = int64_t(size) + prefix;
    const int64_t remainder = whole % align;
    const int64_t grown = remainder ? int64_t(size) + (align - remainder) : int64_t(size);
    if (grown + prefix + align > INT32_MAX) return false;
    *rounded = static_cast<long>(grown);
    return true;
}

BYTE* AlignUp(BYTE* address, long align) {
    const auto value = reinterpret_cast<uintptr_t>(address);
    const auto mask = static_cast<uintptr_t>(align) - 1;
    return reinterpret_cast<BYTE*>((value + mask) & ~mask);
}

}  // namespace

HRESULT MemoryAllocator::Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* allocator = new (std::nothrow) MemoryAllocator();
    if (!allocator) return E_OUTOFMEMORY;
    const HRESULT hr = allocator->QueryInterface(riid, ppv);
    allocator->Release();
    return hr;
}

MemoryAllocator::MemoryAllocator()
    : SingleInterfaceObject(IID_IMemAllocator, nullptr, &dvsupport::kFilterGraphLibrary) {}

MemoryAllocator::~MemoryAllocator() {
    std::lock_guard<std::mutex> guard(lock_);
    FreeBuffersLocked();
}

STDMETHODIMP MemoryAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                            ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (committed_) return VFW_E_ALREADY_COMMITTED;
    if (outstanding_ > 0) return VFW_E_BUFFERS_OUTSTANDING;
    if (!IsPowerOfTwo(request->cbAlign)) return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    long rounded = 0;
    if (!RoundBufferToAlignment(request->cbBuffer, request->cbPrefix, request->cbAlign, &rounded))
        return E_INVALIDARG;

    // New properties take effect at the next Commit; the old pool (idle, since nothing is
    // outstanding) goes now.
    FreeBuffersLocked();
    props_.cBuffers = request->cBuffers;
    props_.cbBuffer = rounded;
    props_.cbAlign = request->cbAlign;
    props_.cbPrefix = request->cbPrefix;
    propsSet_ = true;
    *actual = props_;
    return S_OK;
}

STDMETHODIMP MemoryAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *props = props_;
    return S_OK;
}

STDMETHODIMP MemoryAllocator::Commit() {
    std::lock_guard<std::mutex> guard(lock_);
    if (committed_) return S_OK;
    if (!propsSet_ || props_.cBuffers <= 0 || props_.cbBuffer <= 0) return VFW_E_SIZENOTSET;
    // A decommit whose samples have not all come back is cancelled: the pool is still whole.
    if (buffers_.empty()) {
        const HRESULT hr = AllocateBuffersLocked();
        if (FAILED(hr)) return hr;
    }
    committed_ = true;
    return S_OK;
}

STDMETHODIMP MemoryAllocator::Decommit() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!committed_) return S_OK;
    committed_ = false;
    ++decommits_;
    // Memory of samples still held by filters goes when the last of them comes back.
    if (outstanding_ == 0) FreeBuffersLocked();
    sampleFreed_.notify_all();
    return S_OK;
}

STDMETHODIMP MemoryAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* /*start*/,
                                        REFERENCE_TIME* /*end*/, DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    std::unique_lock<std::mutex> lock(lock_);
    const unsigned decommitsAtEntry = decommits_;
    for (;;) {
        if (!committed_ || decommits_ != decommitsAtEntry) return VFW_E_NOT_COMMITTED;
        if (!free_.empty()) break;
        if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
        ++waiting_;
        sampleFreed_.wait(lock);
        --waiting_;
    }
    MediaSample* taken = free_.back();
    free_.pop_back();
    ++outstanding_;
    taken->PrepareForHandOut();
    AddRef();  // released when the sample comes back
    *sample = taken;
    return S_OK;
}

STDMETHODIMP MemoryAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!OwnsSampleLocked(sample)) return E_INVALIDARG;
        free_.push_back(static_cast<MediaSample*>(sample));
        --outstanding_;
        if (!committed_ && outstanding_ == 0) FreeBuffersLocked();
        sampleFreed_.notify_one();
    }
    Release();  // the reference this sample held since GetBuffer; may destroy the allocator
    return S_OK;
}

bool MemoryAllocator::OwnsSampleLocked(IMediaSample* sample) const {
    for (const Buffer& buffer : buffers_) {
        if (static_cast<IMediaSample*>(buffer.sample.get()) != sample) continue;
        for (const MediaSample* idle : free_)
            if (idle == buffer.sample.get()) return false;  // already back in the pool
        return true;
    }
    return false;
}

HRESULT MemoryAllocator::AllocateBuffersLocked() {
    const long align = props_.cbAlign;
    const size_t bytesEach = size_t(props_.cbPrefix) + size_t(props_.cbBuffer) + size_t(align);
    std::vector<Buffer> buffers;
    buffers.reserve(size_t(props_.cBuffers));
    for (long i = 0; i < props_.cBuffers; ++i) {
        Buffer buffer;
        buffer.memory.reset(new (std::nothrow) BYTE[bytesEach]);
        if (!buffer.memory) return E_OUTOFMEMORY;
        BYTE* data = AlignUp(buffer.memory.get() + props_.cbPrefix, align);
        buffer.sample.reset(new (std::nothrow) MediaSample(this, data, props_.cbBuffer));
        if (!buffer.sample) return E_OUTOFMEMORY;
        buffers.push_back(std::move(buffer));
    }
    buffers_ = std::move(buffers);
    free_.clear();
    for (Buffer& buffer : buffers_) free_.push_back(buffer.sample.get());
    return S_OK;
}

void MemoryAllocator::FreeBuffersLocked() {
    free_.clear();
    buffers_.clear();
}

}  // namespace dvdshow
