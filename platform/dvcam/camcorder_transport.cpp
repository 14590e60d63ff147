// The camcorder's external-device, transport and timecode-reader interfaces: all of them read
// or move the device's deck.
#include "platform/dvcam/camcorder_filter.h"

#include "common/dv_facts.h"
#include "platform/support/text_convert.h"

#include <edevdefs.h>

namespace dvcam {
namespace {

DWORD Bcd(DWORD value) { return ((value / 10) << 4) | (value % 10); }

// SMPTE drop-frame time code of a 29.97 frame/s position as 0xHHMMSSFF in BCD: frame numbers
// 0 and 1 of every minute are skipped except in every tenth minute.
DWORD DropFrameTimecode(DWORD frame) {
    constexpr DWORD kFramesPerTenMinutes = 17982;
    constexpr DWORD kFramesPerMinute = 1798;  // after the two dropped numbers
    const DWORD tens = frame / kFramesPerTenMinutes;
    const DWORD rest = frame % kFramesPerTenMinutes;
    DWORD numbered = frame + 18 * tens;
    if (rest >= 2) numbered += 2 * ((rest - 2) / kFramesPerMinute);
    const DWORD ff = numbered % 30, ss = numbered / 30 % 60, mm = numbered / 1800 % 60,
                hh = numbered / 108000 % 24;
    return (Bcd(hh) << 24) | (Bcd(mm) << 16) | (Bcd(ss) << 8) | Bcd(ff);
}

}  // namespace

// ---- IAMExtDevice ----------------------------------------------------------------------------
STDMETHODIMP CamcorderFilter::GetCapability(LONG capability, LONG* value, double* dblValue) {
    if (!value) return E_POINTER;
    if (dblValue) *dblValue = 0;
    switch (capability) {
    case ED_DEVCAP_DEVICE_TYPE: *value = ED_DEVTYPE_VCR; return S_OK;
    case ED_DEVCAP_CAN_RECORD:
    case ED_DEVCAP_HAS_AUDIO:
    case ED_DEVCAP_HAS_VIDEO:
    case ED_DEVCAP_TIMECODE_READ:
    case ED_DEVCAP_ATN_READ: *value = OATRUE; return S_OK;
    case ED_DEVCAP_CAN_SAVE: *value = OAFALSE; return S_OK;
    default: return E_INVALIDARG;
    }
}

STDMETHODIMP CamcorderFilter::get_ExternalDeviceID(LPOLESTR* id) {
    if (!id) return E_POINTER;
    std::u16string path;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!deck_) return VFW_E_NOT_CONNECTED;
        path = devicePath_;
    }
    *id = dvsupport::AllocTaskString(path);
    return *id ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CamcorderFilter::get_ExternalDeviceVersion(LPOLESTR* version) {
    if (!version) return E_POINTER;
    *version = dvsupport::AllocTaskString(u"1.0");
    return *version ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CamcorderFilter::put_DevicePower(LONG powerMode) {
    if (powerMode != ED_POWER_ON && powerMode != ED_POWER_OFF) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    power_ = powerMode;
    return S_OK;
}

STDMETHODIMP CamcorderFilter::get_DevicePower(LONG* powerMode) {
    if (!powerMode) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *powerMode = power_;
    return S_OK;
}

STDMETHODIMP CamcorderFilter::Calibrate(HEVENT, LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::put_DevicePort(LONG) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::get_DevicePort(LONG*) { return E_NOTIMPL; }

// ---- IAMExtTransport -------------------------------------------------------------------------
STDMETHODIMP CamcorderFilter::put_MediaState(LONG) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::get_MediaState(LONG*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::put_LocalControl(LONG) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::get_LocalControl(LONG*) { return E_NOTIMPL; }

STDMETHODIMP CamcorderFilter::GetStatus(LONG item, LONG* value) {
    if (!value) return E_POINTER;
    std::shared_ptr<Deck> deck = DeckOf();
    if (!deck) return VFW_E_NOT_CONNECTED;
    switch (item) {
    case ED_MODE: *value = deck->Mode(); return S_OK;
    case ED_MEDIA_PRESENT: *value = deck->HasCassette() ? OATRUE : OAFALSE; return S_OK;
    default: return E_INVALIDARG;
    }
}

STDMETHODIMP CamcorderFilter::GetTransportBasicParameters(LONG, LONG*, LPOLESTR*) {
    return E_NOTIMPL;
}
STDMETHODIMP CamcorderFilter::SetTransportBasicParameters(LONG, LONG, LPCOLESTR) {
    return E_NOTIMPL;
}
STDMETHODIMP CamcorderFilter::GetTransportVideoParameters(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::SetTransportVideoParameters(LONG, LONG) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::GetTransportAudioParameters(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::SetTransportAudioParameters(LONG, LONG) { return E_NOTIMPL; }

STDMETHODIMP CamcorderFilter::put_Mode(LONG mode) {
    std::shared_ptr<Deck> deck = DeckOf();
    if (!deck) return VFW_E_NOT_CONNECTED;
    return deck->SetMode(mode);
}

STDMETHODIMP CamcorderFilter::get_Mode(LONG* mode) {
    if (!mode) return E_POINTER;
    std::shared_ptr<Deck> deck = DeckOf();
    if (!deck) return VFW_E_NOT_CONNECTED;
    *mode = deck->Mode();
    return S_OK;
}

STDMETHODIMP CamcorderFilter::put_Rate(double) { return E_NOTIMPL; }

STDMETHODIMP CamcorderFilter::get_Rate(double* rate) {
    if (!rate) return E_POINTER;
    std::shared_ptr<Deck> deck = DeckOf();
    if (!deck) return VFW_E_NOT_CONNECTED;
    *rate = ModeSpeed(deck->Mode());
    return S_OK;
}

STDMETHODIMP CamcorderFilter::GetChase(LONG*, LONG*, HEVENT*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::SetChase(LONG, LONG, HEVENT) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::GetBump(LONG*, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::SetBump(LONG, LONG) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::get_AntiClogControl(LONG*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::put_AntiClogControl(LONG) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::GetEditPropertySet(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::SetEditPropertySet(LONG*, LONG) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::GetEditProperty(LONG, LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::SetEditProperty(LONG, LONG, LONG) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::get_EditStart(LONG*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::put_EditStart(LONG) { return E_NOTIMPL; }

// ---- IAMTimecodeReader -----------------------------------------------------------------------
STDMETHODIMP CamcorderFilter::GetTCRMode(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::SetTCRMode(LONG, LONG) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::put_VITCLine(LONG) { return E_NOTIMPL; }
STDMETHODIMP CamcorderFilter::get_VITCLine(LONG*) { return E_NOTIMPL; }

// dwFlags names what is read: the absolute track number, or the SMPTE time code of the frame
// under the heads. The other members are filled; dwFlags is left as the caller set it.
STDMETHODIMP CamcorderFilter::GetTimecode(PTIMECODE_SAMPLE sample) {
    if (!sample) return E_POINTER;
    if (sample->dwFlags != ED_DEVCAP_ATN_READ && sample->dwFlags != ED_DEVCAP_TIMECODE_READ) {
        return E_INVALIDARG;
    }
    std::shared_ptr<Deck> deck = DeckOf();
    if (!deck) return VFW_E_NOT_CONNECTED;
    DWORD tracks = 0;
    const HRESULT hr = deck->TrackNumber(&tracks);
    if (FAILED(hr)) return hr;
    sample->qwTick = 0;
    sample->dwUser = 0;
    sample->timecode.wFrameRate = 0;
    sample->timecode.wFrameFract = 0;
    sample->timecode.dwFrames = sample->dwFlags == ED_DEVCAP_ATN_READ
                                    ? tracks
                                    : DropFrameTimecode(tracks / dv::kTracksPerFrame);
    return S_OK;
}

}  // namespace dvcam
