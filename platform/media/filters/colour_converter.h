// CColourConverter (CLSID_Colour, "Color Space Converter"): RGB video in, RGB24 or RGB32
// video of the same size out. Registered with the filter mapper at MERIT_UNLIKELY, so
// intelligent connection inserts it between two video pins that share no RGB layout.
//
// Each sample is converted on the upstream streaming thread inside Receive and delivered
// before Receive returns. m_receiveLock keeps Stop from returning while a sample is inside.
#pragma once

#include <memory>

#include "platform/media/filters/colour_converter_pins.h"
#include "platform/media/filters/video_media_types.h"
#include "streams.h"

class CColourConverter : public CBaseFilter {
public:
    CColourConverter(LPUNKNOWN outer, HRESULT* phr);
    ~CColourConverter() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Stop() override;

    // Called by the pins.
    bool InputFormat(dvmedia::RgbVideoFormat* format);
    void SetInputFormat(const dvmedia::RgbVideoFormat* format);
    void SetOutputFormat(const dvmedia::RgbVideoFormat& format);
    bool OutputFits(const dvmedia::RgbVideoFormat& output);
    HRESULT Convert(IMediaSample* sample);
    HRESULT EndOfInput();
    CColourOutputPin* Output() { return m_output.get(); }

private:
    HRESULT ConvertInto(IMediaSample* in, IMediaSample* out);

    CCritSec m_filterLock;
    CCritSec m_receiveLock;
    std::unique_ptr<CColourInputPin> m_input;
    std::unique_ptr<CColourOutputPin> m_output;
    bool m_inputKnown = false;
    dvmedia::RgbVideoFormat m_in;
    dvmedia::RgbVideoFormat m_out;
};
