#include "platform/amstream/audio_data.h"

#include <new>

namespace dvamstream {

// Until told otherwise the object describes 16-bit mono PCM at 22050 Hz.
AudioData::AudioData() : SingleInterfaceObject(IID_IAudioData, &IID_IMemoryData) {
    format_.wFormatTag = WAVE_FORMAT_PCM;
    format_.nChannels = 1;
    format_.nSamplesPerSec = 22050;
    format_.wBitsPerSample = 16;
    format_.nBlockAlign = 2;
    format_.nAvgBytesPerSec = 44100;
}

HRESULT AudioData::Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    AudioData* data = new (std::nothrow) AudioData;
    if (!data) return E_OUTOFMEMORY;
    HRESULT hr = data->QueryInterface(riid, ppv);
    data->Release();
    return hr;
}

// The caller's memory stays the caller's: the object only refers to it until the next
// SetBuffer or its own end.
STDMETHODIMP AudioData::SetBuffer(DWORD size, BYTE* data, DWORD flags) {
    if (flags != 0 || size == 0) return E_INVALIDARG;
    std::unique_ptr<BYTE[]> owned;
    if (!data) {
        owned.reset(new (std::nothrow) BYTE[size]());
        if (!owned) return E_OUTOFMEMORY;
        data = owned.get();
    }
    std::lock_guard<std::mutex> guard(lock_);
    owned_ = std::move(owned);
    buffer_ = data;
    size_ = size;
    actual_ = 0;
    return S_OK;
}

STDMETHODIMP AudioData::GetInfo(DWORD* length, BYTE** data, DWORD* actualData) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!buffer_) return MS_E_NOTINIT;
    if (length) *length = size_;
    if (data) *data = buffer_;
    if (actualData) *actualData = actual_;
    return S_OK;
}

STDMETHODIMP AudioData::SetActual(DWORD validBytes) {
    std::lock_guard<std::mutex> guard(lock_);
    if (validBytes > size_) return E_INVALIDARG;
    actual_ = validBytes;
    return S_OK;
}

STDMETHODIMP AudioData::GetFormat(WAVEFORMATEX* format) {
    if (!format) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *format = format_;
    return S_OK;
}

STDMETHODIMP AudioData::SetFormat(const WAVEFORMATEX* format) {
    if (!format) return E_POINTER;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0 || format->nBlockAlign == 0 ||
        format->nSamplesPerSec == 0)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    format_ = *format;
    format_.cbSize = 0;
    return S_OK;
}

}  // namespace dvamstream
