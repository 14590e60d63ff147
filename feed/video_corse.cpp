#include "feed/video_corse.h"

#include "feed/delivery_state.h"

#include "common/dv_facts.h"

#include <stdint.h>
#include <string.h>

namespace {

constexpr LONG kMinimumDimension = 20;

bool IsOfferedRgbSubtype(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_RGB8 || subtype == MEDIASUBTYPE_RGB565 ||
           subtype == MEDIASUBTYPE_RGB555 || subtype == MEDIASUBTYPE_RGB24 ||
           subtype == MEDIASUBTYPE_RGB32;
}

// 4096 x 4096 at 32 bits: no picture an export hands over comes near it, so a proposed type
// asking for more is refused rather than tried.
constexpr int64_t kLargestFrameBytes = 4096LL * 4096 * 4;

// Rows of an uncompressed bitmap are padded to 32 bits; 0 for a size no buffer should hold.
LONG ImageBytes(const BITMAPINFOHEADER& header) {
    int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    int64_t stride = (static_cast<int64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    int64_t bytes = stride * height;
    return bytes > 0 && bytes <= kLargestFrameBytes ? static_cast<LONG>(bytes) : 0;
}

// The buffer one frame of the connected picture needs; biSizeImage may be left 0 for
// uncompressed pictures. 0 when it is impossible.
LONG FrameBytes(const BITMAPINFOHEADER& header) {
    if (header.biSizeImage == 0) return ImageBytes(header);
    return header.biSizeImage <= kLargestFrameBytes ? static_cast<LONG>(header.biSizeImage) : 0;
}

}  // namespace

CVideoCorse::CVideoCorse(HRESULT* phr, CSource* filter, LPCWSTR name)
    : CFeedStream(phr, filter, name, &g_videoSlot, "CVideoCorse ThreadCreate\n"),
      m_frameHeight(dv::kNtsc.height),
      m_frameWidth(dv::kNtsc.width) {}

HRESULT CVideoCorse::GetMediaType(int position, CMediaType* type) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;

    auto* info = reinterpret_cast<VIDEOINFO*>(type->AllocFormatBuffer(sizeof(VIDEOINFO)));
    if (!info) return E_OUTOFMEMORY;
    memset(info, 0, sizeof(VIDEOINFO));
    info->AvgTimePerFrame = dv::kFeedDeclaredTimePerFrame;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = m_frameWidth;
    info->bmiHeader.biHeight = m_frameHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(ImageBytes(info->bmiHeader));

    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&MEDIASUBTYPE_RGB24);
    type->SetFormatType(&FORMAT_VideoInfo);
    type->SetTemporalCompression(FALSE);
    type->SetSampleSize(info->bmiHeader.biSizeImage);
    return S_OK;
}

HRESULT CVideoCorse::CheckMediaType(const CMediaType* type) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (*type->Type() != MEDIATYPE_Video || !type->IsFixedSize()) return E_INVALIDARG;
    if (!IsOfferedRgbSubtype(*type->Subtype())) return E_INVALIDARG;
    if (!type->Format() || type->FormatLength() < sizeof(VIDEOINFOHEADER)) return E_INVALIDARG;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
    if (info->bmiHeader.biWidth < kMinimumDimension || info->bmiHeader.biHeight < kMinimumDimension)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CVideoCorse::SetMediaType(const CMediaType* type) {
    CAutoLock lock(m_pFilter->pStateLock());
    return CSourceStream::SetMediaType(type);
}

HRESULT CVideoCorse::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (!allocator || !request) return E_POINTER;
    const CMediaType& connected = CurrentMediaType();
    if (!connected.Format() || connected.FormatLength() < sizeof(VIDEOINFOHEADER)) return E_UNEXPECTED;
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(connected.Format())->bmiHeader;
    LONG frameBytes = FrameBytes(header);
    if (frameBytes == 0) return E_INVALIDARG;

    request->cBuffers = 1;
    request->cbBuffer = frameBytes;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cbBuffer < request->cbBuffer) return E_FAIL;
    m_frameBytes = frameBytes;
    return S_OK;
}

LONG CVideoCorse::SampleCapacity(IMediaSample* sample) {
    const LONG size = sample->GetSize();
    return m_frameBytes > 0 && m_frameBytes < size ? m_frameBytes : size;
}

void CVideoCorse::StampSample(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME end,
                              LONG length) {
    sample->SetActualDataLength(length);
    sample->SetTime(&start, &end);
    sample->SetMediaTime(&start, &end);
    sample->SetSyncPoint(TRUE);
}
