#include "tests/media/test_source_filter.h"

#include <algorithm>
#include <cstring>

#include "common/com_ptr.h"
#include "common/dv_facts.h"
#include "platform/media/filters/video_media_types.h"

namespace mediatest {
namespace {

// {5E3F7A10-2B64-4C1D-9A3E-7D21C0F4B8A1}
const CLSID kTestSourceClsid = {0x5e3f7a10, 0x2b64, 0x4c1d, {0x9a, 0x3e, 0x7d, 0x21, 0xc0, 0xf4, 0xb8, 0xa1}};

}  // namespace

CTestSourcePin::CTestSourcePin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, const char16_t* name,
                               const CMediaType& type, long bufferBytes, bool takesAnyRgb)
    : CBaseOutputPin(TEXT("Test source pin"), filter, lock, phr, name), m_type(type),
      m_bufferBytes(bufferBytes), m_takesAnyRgb(takesAnyRgb) {}

HRESULT CTestSourcePin::CheckMediaType(const CMediaType* mt) {
    if (mt == nullptr) return E_POINTER;
    dvmedia::RgbVideoFormat any;
    if (m_takesAnyRgb && dvmedia::ReadRgbVideoType(*mt, &any)) return S_OK;
    return *mt == m_type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSourcePin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(m_type);
}

HRESULT CTestSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // One buffer, as the export's own source has: the peer must copy before it returns.
    request->cBuffers = std::max<long>(request->cBuffers, 1);
    request->cbBuffer = std::max<long>(request->cbBuffer, m_bufferBytes);
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= m_bufferBytes ? S_OK : E_FAIL;
}

HRESULT CTestSourcePin::Push(const void* data, size_t size, REFERENCE_TIME start, REFERENCE_TIME stop) {
    ComPtr<IMediaSample> sample;
    HRESULT hr = GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    if (static_cast<size_t>(sample->GetSize()) < size) return E_INVALIDARG;
    std::memcpy(buffer, data, size);
    sample->SetActualDataLength(static_cast<long>(size));
    if (start >= 0) sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return Deliver(sample.Get());
}

CTestSource* CTestSource::Create(const std::vector<PinSpec>& pins) {
    HRESULT hr = S_OK;
    auto* source = new CTestSource(pins, &hr);
    source->NonDelegatingAddRef();
    if (FAILED(hr)) {
        source->NonDelegatingRelease();
        return nullptr;
    }
    return source;
}

CTestSource::CTestSource(const std::vector<PinSpec>& pins, HRESULT* phr)
    : CBaseFilter(TEXT("Test source"), nullptr, &m_lock, kTestSourceClsid) {
    for (const PinSpec& spec : pins) {
        m_pins.push_back(std::make_unique<CTestSourcePin>(this, &m_lock, phr, spec.name.c_str(), spec.type,
                                                          spec.bufferBytes, spec.takesAnyRgb));
    }
}

CBasePin* CTestSource::GetPin(int n) {
    return n >= 0 && n < static_cast<int>(m_pins.size()) ? m_pins[n].get() : nullptr;
}

CMediaType RgbVideoType(int bits, bool bottomUp) {
    dvmedia::RgbVideoFormat format;
    format.kind = bits == 32 ? dvmedia::RgbKind::Rgb32 : dvmedia::RgbKind::Rgb24;
    format.width = dv::kNtsc.width;
    format.height = dv::kNtsc.height;
    format.bottomUp = bottomUp;
    format.avgTimePerFrame = dv::kNtsc.avgTimePerFrame;
    std::vector<uint8_t> block = dvmedia::MakeRgbVideoInfo(format);
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&dvmedia::SubtypeOf(format.kind));
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetTemporalCompression(FALSE);
    type.SetSampleSize(static_cast<ULONG>(format.ImageBytes()));
    type.SetFormat(block.data(), static_cast<ULONG>(block.size()));
    return type;
}

CMediaType PcmType32k() {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 32000;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = 4;
    wfx.nAvgBytesPerSec = 128000;
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetSampleSize(4);
    type.SetFormat(reinterpret_cast<BYTE*>(&wfx), sizeof wfx);
    return type;
}

CMediaType ByteStreamType() {
    CMediaType type;
    type.SetType(&MEDIATYPE_Stream);
    type.SetSubtype(&MEDIASUBTYPE_Avi);
    type.SetFormatType(&FORMAT_None);
    type.SetVariableSize();
    return type;
}

}  // namespace mediatest
