#include "platform/amstream/stream_graph.h"

#include <cmath>

namespace dvamstream {
namespace {

constexpr double kUnitsPerSecond = 1e7;

bool IsMediaTime(const GUID* format) { return format && *format == TIME_FORMAT_MEDIA_TIME; }

LONGLONG ToUnits(double seconds) { return static_cast<LONGLONG>(std::llround(seconds * kUnitsPerSecond)); }

constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

}  // namespace

const dvsupport::InterfaceRow<StreamGraph> StreamGraph::kInterfaces[5] = {
    {&IID_IGraphBuilder, &dvsupport::AsInterface<StreamGraph, IGraphBuilder>},
    {&IID_IFilterGraph, &dvsupport::AsInterface<StreamGraph, IGraphBuilder>},
    {&IID_IMediaPosition, &dvsupport::AsInterface<StreamGraph, IMediaPosition>},
    {&IID_IDispatch, &dvsupport::AsInterface<StreamGraph, IMediaPosition>},
    {&IID_IMediaSeeking, &dvsupport::AsInterface<StreamGraph, IMediaSeeking>},
};

STDMETHODIMP StreamGraph::FindFilterByName(LPCWSTR, IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP StreamGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** filter) {
    if (filter) *filter = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP StreamGraph::get_Duration(REFTIME* length) {
    if (!length) return E_POINTER;
    *length = clock_->Duration();
    return S_OK;
}

STDMETHODIMP StreamGraph::put_CurrentPosition(REFTIME time) {
    if (!(time >= 0.0) || !std::isfinite(time)) return E_INVALIDARG;
    clock_->SetPosition(time);
    return S_OK;
}

STDMETHODIMP StreamGraph::get_CurrentPosition(REFTIME* time) {
    if (!time) return E_POINTER;
    *time = clock_->GetPosition().seconds;
    return S_OK;
}

STDMETHODIMP StreamGraph::get_StopTime(REFTIME* time) { return get_Duration(time); }

STDMETHODIMP StreamGraph::get_PrerollTime(REFTIME* time) {
    if (!time) return E_POINTER;
    *time = 0.0;
    return S_OK;
}

STDMETHODIMP StreamGraph::get_Rate(double* rate) {
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

STDMETHODIMP StreamGraph::CanSeekForward(LONG* canSeek) {
    if (!canSeek) return E_POINTER;
    *canSeek = -1;  // OATRUE
    return S_OK;
}

STDMETHODIMP StreamGraph::CanSeekBackward(LONG* canSeek) { return CanSeekForward(canSeek); }

STDMETHODIMP StreamGraph::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    *capabilities = kCapabilities;
    return S_OK;
}

STDMETHODIMP StreamGraph::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    const DWORD asked = *capabilities;
    *capabilities &= kCapabilities;
    if (*capabilities == asked) return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP StreamGraph::IsFormatSupported(const GUID* format) {
    if (!format) return E_POINTER;
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

STDMETHODIMP StreamGraph::QueryPreferredFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP StreamGraph::GetTimeFormat(GUID* format) { return QueryPreferredFormat(format); }

STDMETHODIMP StreamGraph::IsUsingTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

STDMETHODIMP StreamGraph::SetTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    return IsMediaTime(format) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP StreamGraph::GetDuration(LONGLONG* duration) {
    if (!duration) return E_POINTER;
    *duration = ToUnits(clock_->Duration());
    return S_OK;
}

STDMETHODIMP StreamGraph::GetStopPosition(LONGLONG* stop) { return GetDuration(stop); }

STDMETHODIMP StreamGraph::GetCurrentPosition(LONGLONG* current) {
    if (!current) return E_POINTER;
    *current = ToUnits(clock_->GetPosition().seconds);
    return S_OK;
}

STDMETHODIMP StreamGraph::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                            LONGLONG source, const GUID* sourceFormat) {
    if (!target) return E_POINTER;
    if ((targetFormat && !IsMediaTime(targetFormat)) || (sourceFormat && !IsMediaTime(sourceFormat)))
        return E_INVALIDARG;
    *target = source;
    return S_OK;
}

STDMETHODIMP StreamGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD stopFlags) {
    if ((stopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) return E_NOTIMPL;
    const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
    if (how == AM_SEEKING_NoPositioning) return S_OK;
    if (!current) return E_POINTER;
    LONGLONG units = *current;
    if (how == AM_SEEKING_RelativePositioning) units += ToUnits(clock_->GetPosition().seconds);
    else if (how != AM_SEEKING_AbsolutePositioning) return E_INVALIDARG;
    if (units < 0) return E_INVALIDARG;
    clock_->SetPosition(static_cast<double>(units) / kUnitsPerSecond);
    if (currentFlags & AM_SEEKING_ReturnTime) *current = units;
    return S_OK;
}

STDMETHODIMP StreamGraph::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current) *current = ToUnits(clock_->GetPosition().seconds);
    if (stop) *stop = ToUnits(clock_->Duration());
    return S_OK;
}

STDMETHODIMP StreamGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest) *earliest = 0;
    if (latest) *latest = ToUnits(clock_->Duration());
    return S_OK;
}

STDMETHODIMP StreamGraph::GetPreroll(LONGLONG* preroll) {
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}

}  // namespace dvamstream
