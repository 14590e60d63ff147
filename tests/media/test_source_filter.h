// A push source for the media filter tests, built on the base classes: one output pin per
// media type given, each offering exactly that type; the test pushes samples from its own
// thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "baseclasses/streams.h"

namespace mediatest {

class CTestSourcePin : public CBaseOutputPin {
public:
    // The pin offers `type`; it accepts that type only, or, with `takesAnyRgb`, any RGB video
    // a peer proposes (as the export's own source does).
    CTestSourcePin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, const char16_t* name,
                   const CMediaType& type, long bufferBytes, bool takesAnyRgb);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // One sample with these bytes and times (no times when start is negative).
    HRESULT Push(const void* data, size_t size, REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT End() { return DeliverEndOfStream(); }

private:
    CMediaType m_type;
    long m_bufferBytes;
    bool m_takesAnyRgb;
};

class CTestSource : public CBaseFilter {
public:
    struct PinSpec {
        std::u16string name;
        CMediaType type;
        long bufferBytes;
        bool takesAnyRgb = false;
    };
    // Returns the filter with one reference, or null.
    static CTestSource* Create(const std::vector<PinSpec>& pins);

    int GetPinCount() override { return static_cast<int>(m_pins.size()); }
    CBasePin* GetPin(int n) override;
    CTestSourcePin* Out(int n) { return m_pins.at(n).get(); }
    IBaseFilter* AsFilter() { return this; }

private:
    explicit CTestSource(const std::vector<PinSpec>& pins, HRESULT* phr);

    CCritSec m_lock;
    std::vector<std::unique_ptr<CTestSourcePin>> m_pins;
};

// The export's two source formats: RGB video of `bits` per pixel at 720 x 480, and
// 16-bit stereo PCM at 32 kHz.
CMediaType RgbVideoType(int bits, bool bottomUp);
CMediaType PcmType32k();
CMediaType ByteStreamType();

}  // namespace mediatest
