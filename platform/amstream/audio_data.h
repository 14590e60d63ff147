// The audio data object (CLSID_AMAudioData): a block of memory, the caller's or its own, with
// the PCM format of what it holds and the count of bytes that hold sound. Thread-safe: the
// audio stream's streaming thread fills it while the caller may look.
#pragma once

#include <austream.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/support/single_interface_object.h"

namespace dvamstream {

class AudioData final : public dvsupport::SingleInterfaceObject<IAudioData> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // IMemoryData
    STDMETHODIMP SetBuffer(DWORD size, BYTE* data, DWORD flags) override;
    STDMETHODIMP GetInfo(DWORD* length, BYTE** data, DWORD* actualData) override;
    STDMETHODIMP SetActual(DWORD validBytes) override;

    // IAudioData
    STDMETHODIMP GetFormat(WAVEFORMATEX* format) override;
    STDMETHODIMP SetFormat(const WAVEFORMATEX* format) override;

private:
    AudioData();
    ~AudioData() = default;

    std::mutex lock_;
    WAVEFORMATEX format_{};
    std::unique_ptr<BYTE[]> owned_;  // when SetBuffer was given no memory
    BYTE* buffer_ = nullptr;         // the caller's or owned_
    DWORD size_ = 0;
    DWORD actual_ = 0;
};

}  // namespace dvamstream
