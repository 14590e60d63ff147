#include "platform/dshow/graph_seeking.h"

#include "platform/dshow/graph_state_order.h"

#include <cmath>

namespace dvdshow {
namespace {

constexpr double kUnitsPerSecond = 10000000.0;  // REFERENCE_TIME counts 100 ns
constexpr LONG kOaTrue = -1;
constexpr LONG kOaFalse = 0;

LONGLONG ToUnits(REFTIME seconds) { return LONGLONG(std::llround(seconds * kUnitsPerSecond)); }

}  // namespace

GraphSeeking::GraphSeeking(IUnknown* outer, GraphCore& core) : ObjectPart(outer), core_(core) {}

std::vector<ComPtr<IMediaSeeking>> GraphSeeking::SeekingFilters() const {
    std::vector<ComPtr<IBaseFilter>> order;
    {
        std::lock_guard<std::recursive_mutex> guard(core_.lock);
        order = DownstreamFirstOrder(core_.filters.Snapshot());
    }
    std::vector<ComPtr<IMediaSeeking>> seeking;
    for (const ComPtr<IBaseFilter>& filter : order) {
        ComPtr<IMediaSeeking> candidate = filter.Query<IMediaSeeking>(IID_IMediaSeeking);
        if (candidate) seeking.push_back(std::move(candidate));
    }
    return seeking;
}

HRESULT GraphSeeking::AskFirst(const SeekingCall& call) const {
    HRESULT firstFailure = E_NOTIMPL;
    bool failed = false;
    for (const ComPtr<IMediaSeeking>& seeking : SeekingFilters()) {
        const HRESULT hr = call(seeking.Get());
        if (SUCCEEDED(hr)) return hr;
        if (!failed) firstFailure = hr;
        failed = true;
    }
    return firstFailure;
}

HRESULT GraphSeeking::TellAll(const SeekingCall& call) const {
    HRESULT firstFailure = E_NOTIMPL;
    bool failed = false;
    bool taken = false;
    for (const ComPtr<IMediaSeeking>& seeking : SeekingFilters()) {
        const HRESULT hr = call(seeking.Get());
        if (SUCCEEDED(hr)) {
            taken = true;
        } else if (!failed) {
            firstFailure = hr;
            failed = true;
        }
    }
    return taken ? S_OK : firstFailure;
}

STDMETHODIMP GraphSeeking::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    const std::vector<ComPtr<IMediaSeeking>> filters = SeekingFilters();
    *capabilities = 0;
    if (filters.empty()) return E_NOTIMPL;
    // The graph can do what every seeking filter can do.
    DWORD common = ~DWORD(0);
    for (const ComPtr<IMediaSeeking>& seeking : filters) {
        DWORD own = 0;
        if (SUCCEEDED(seeking->GetCapabilities(&own))) common &= own;
    }
    *capabilities = common;
    return S_OK;
}

STDMETHODIMP GraphSeeking::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    DWORD available = 0;
    const HRESULT hr = GetCapabilities(&available);
    if (FAILED(hr)) return hr;
    const DWORD asked = *capabilities;
    *capabilities = asked & available;
    if (*capabilities == asked) return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP GraphSeeking::IsFormatSupported(const GUID* format) {
    if (!format) return E_POINTER;
    if (*format == TIME_FORMAT_MEDIA_TIME) return S_OK;
    const HRESULT hr = AskFirst([&](IMediaSeeking* s) { return s->IsFormatSupported(format); });
    return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP GraphSeeking::QueryPreferredFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP GraphSeeking::GetTimeFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    const HRESULT hr = AskFirst([&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
    return hr == E_NOTIMPL ? S_OK : hr;
}

STDMETHODIMP GraphSeeking::IsUsingTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    GUID current;
    GetTimeFormat(&current);
    return current == *format ? S_OK : S_FALSE;
}

STDMETHODIMP GraphSeeking::SetTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    if (core_.state.load() != State_Stopped) return VFW_E_NOT_STOPPED;
    return TellAll([&](IMediaSeeking* s) { return s->SetTimeFormat(format); });
}

STDMETHODIMP GraphSeeking::GetDuration(LONGLONG* duration) {
    if (!duration) return E_POINTER;
    return AskFirst([&](IMediaSeeking* s) { return s->GetDuration(duration); });
}

STDMETHODIMP GraphSeeking::GetStopPosition(LONGLONG* stop) {
    if (!stop) return E_POINTER;
    return AskFirst([&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
}

STDMETHODIMP GraphSeeking::GetCurrentPosition(LONGLONG* current) {
    if (!current) return E_POINTER;
    return AskFirst([&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
}

STDMETHODIMP GraphSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                             LONGLONG source, const GUID* sourceFormat) {
    if (!target) return E_POINTER;
    GUID current;
    GetTimeFormat(&current);
    const GUID& to = targetFormat ? *targetFormat : current;
    const GUID& from = sourceFormat ? *sourceFormat : current;
    if (to == from) {
        *target = source;
        return S_OK;
    }
    return AskFirst([&](IMediaSeeking* s) {
        return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
    });
}

STDMETHODIMP GraphSeeking::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                        DWORD stopFlags) {
    return TellAll([&](IMediaSeeking* s) {
        return s->SetPositions(current, currentFlags, stop, stopFlags);
    });
}

STDMETHODIMP GraphSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
    return AskFirst([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}

STDMETHODIMP GraphSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    return AskFirst([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}

STDMETHODIMP GraphSeeking::SetRate(double rate) {
    if (rate == 0.0) return E_INVALIDARG;
    return TellAll([&](IMediaSeeking* s) { return s->SetRate(rate); });
}

STDMETHODIMP GraphSeeking::GetRate(double* rate) {
    if (!rate) return E_POINTER;
    return AskFirst([&](IMediaSeeking* s) { return s->GetRate(rate); });
}

STDMETHODIMP GraphSeeking::GetPreroll(LONGLONG* preroll) {
    if (!preroll) return E_POINTER;
    return AskFirst([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}

HRESULT GraphSeeking::ReadSeconds(HRESULT (IMediaSeeking::*read)(LONGLONG*), REFTIME* seconds) {
    if (!seconds) return E_POINTER;
    LONGLONG units = 0;
    const HRESULT hr = (this->*read)(&units);
    if (FAILED(hr)) return hr;
    *seconds = double(units) / kUnitsPerSecond;
    return S_OK;
}

STDMETHODIMP GraphSeeking::get_Duration(REFTIME* length) {
    return ReadSeconds(&IMediaSeeking::GetDuration, length);
}

STDMETHODIMP GraphSeeking::put_CurrentPosition(REFTIME time) {
    LONGLONG units = ToUnits(time);
    return SetPositions(&units, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

STDMETHODIMP GraphSeeking::get_CurrentPosition(REFTIME* time) {
    return ReadSeconds(&IMediaSeeking::GetCurrentPosition, time);
}

STDMETHODIMP GraphSeeking::get_StopTime(REFTIME* time) {
    return ReadSeconds(&IMediaSeeking::GetStopPosition, time);
}

STDMETHODIMP GraphSeeking::put_StopTime(REFTIME time) {
    LONGLONG units = ToUnits(time);
    return SetPositions(nullptr, AM_SEEKING_NoPositioning, &units, AM_SEEKING_AbsolutePositioning);
}

STDMETHODIMP GraphSeeking::get_PrerollTime(REFTIME* time) {
    return ReadSeconds(&IMediaSeeking::GetPreroll, time);
}

STDMETHODIMP GraphSeeking::put_PrerollTime(REFTIME) { return E_NOTIMPL; }

STDMETHODIMP GraphSeeking::put_Rate(double rate) { return SetRate(rate); }

STDMETHODIMP GraphSeeking::get_Rate(double* rate) { return GetRate(rate); }

STDMETHODIMP GraphSeeking::CanSeekForward(LONG* canSeek) {
    if (!canSeek) return E_POINTER;
    DWORD capabilities = 0;
    GetCapabilities(&capabilities);
    *canSeek = (capabilities & AM_SEEKING_CanSeekForwards) ? kOaTrue : kOaFalse;
    return S_OK;
}

STDMETHODIMP GraphSeeking::CanSeekBackward(LONG* canSeek) {
    if (!canSeek) return E_POINTER;
    DWORD capabilities = 0;
    GetCapabilities(&capabilities);
    *canSeek = (capabilities & AM_SEEKING_CanSeekBackwards) ? kOaTrue : kOaFalse;
    return S_OK;
}

}  // namespace dvdshow
