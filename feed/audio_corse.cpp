#include "feed/audio_corse.h"

#include "feed/delivery_state.h"

#include "common/dv_facts.h"

#include <stddef.h>
#include <string.h>

namespace {

constexpr DWORD kSampleRate = dv::kExportSampleRate;
constexpr WORD kChannels = 2;
constexpr WORD kBitsPerSample = 16;
// The first 16 bytes of WAVEFORMATEX, through wBitsPerSample: the fields this pin sets.
constexpr ULONG kPcmFormatBytes = 16;
constexpr LONG kBufferBytes = dv::kMaxAudioBytesPerFrame32k;

static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) + sizeof(WORD) == kPcmFormatBytes,
              "wBitsPerSample ends the PCM part of the format");
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12, "nBlockAlign at 12");

}  // namespace

CAudioCorse::CAudioCorse(HRESULT* phr, CSource* filter, LPCWSTR name)
    : CFeedStream(phr, filter, name, &g_audioSlot, "CAudioCorse ThreadCreate\n") {}

HRESULT CAudioCorse::GetMediaType(int position, CMediaType* type) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;

    auto* format = reinterpret_cast<WAVEFORMATEX*>(type->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!format) return E_OUTOFMEMORY;
    memset(format, 0, sizeof(WAVEFORMATEX));
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = kChannels;
    format->nSamplesPerSec = kSampleRate;
    format->nBlockAlign = dv::kAudioBlockAlign;
    format->nAvgBytesPerSec = kSampleRate * dv::kAudioBlockAlign;
    format->wBitsPerSample = kBitsPerSample;
    format->cbSize = 0;

    type->SetType(&MEDIATYPE_Audio);
    type->SetSubtype(&MEDIASUBTYPE_PCM);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    type->SetTemporalCompression(FALSE);
    // The byte rate of one second, as the host's format declares it, not one sample's size.
    type->SetSampleSize(format->nAvgBytesPerSec);
    return S_OK;
}

HRESULT CAudioCorse::CheckMediaType(const CMediaType* type) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (*type->Type() != MEDIATYPE_Audio || !type->IsFixedSize()) return E_INVALIDARG;
    if (*type->Subtype() != MEDIASUBTYPE_PCM) return E_INVALIDARG;
    if (!type->Format() || type->FormatLength() < kPcmFormatBytes) return E_INVALIDARG;
    return S_OK;
}

// The stream always carries 16-bit stereo, whatever the connection proposed; rate and byte
// rate stay as proposed.
HRESULT CAudioCorse::SetMediaType(const CMediaType* type) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (!type->Format() || type->FormatLength() < kPcmFormatBytes) return E_INVALIDARG;
    HRESULT hr = CSourceStream::SetMediaType(type);
    if (FAILED(hr)) return hr;
    auto* format = reinterpret_cast<WAVEFORMATEX*>(CurrentMediaType().Format());
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = kChannels;
    format->nBlockAlign = dv::kAudioBlockAlign;
    format->wBitsPerSample = kBitsPerSample;
    return S_OK;
}

HRESULT CAudioCorse::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (!allocator || !request) return E_POINTER;
    request->cBuffers = 1;
    request->cbBuffer = kBufferBytes;
    request->cbAlign = dv::kAudioBlockAlign;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < kBufferBytes ? E_FAIL : S_OK;
}

void CAudioCorse::StampSample(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME end,
                              LONG length) {
    sample->SetActualDataLength(length);
    sample->SetTime(&start, &end);
}
