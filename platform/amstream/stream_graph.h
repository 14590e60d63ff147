// The filter graph a multimedia stream builds for itself (GetFilterGraph). It holds no filters
// a caller can reach: the file's demuxers and decoders belong to the media streams. What the
// graph offers is positioning (IMediaPosition, IMediaSeeking in 100-ns media time), which
// moves every stream of the multimedia stream to the same time.
#pragma once

#include <dshow.h>

#include <atomic>
#include <memory>

#include "platform/amstream/stream_clock.h"
#include "platform/support/multi_interface_object.h"
#include "platform/support/no_automation.h"

namespace dvamstream {

class StreamGraph final : public dvsupport::MultiInterfaceObject<StreamGraph, IGraphBuilder,
                                                          dvsupport::NoAutomation<IMediaPosition>, IMediaSeeking> {
public:
    explicit StreamGraph(std::shared_ptr<StreamClock> clock)
        : MultiInterfaceObject(kInterfaces), clock_(std::move(clock)) {}

    // IFilterGraph, IGraphBuilder: the graph is closed to other filters.
    STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter** filter) override;
    STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return S_OK; }
    STDMETHODIMP Connect(IPin*, IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Render(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** filter) override;
    STDMETHODIMP SetLogFile(DWORD_PTR) override { return S_OK; }
    STDMETHODIMP Abort() override { return S_OK; }
    STDMETHODIMP ShouldOperationContinue() override { return S_OK; }

    // IMediaPosition: times in seconds.
    STDMETHODIMP get_Duration(REFTIME* length) override;
    STDMETHODIMP put_CurrentPosition(REFTIME time) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
    STDMETHODIMP get_StopTime(REFTIME* time) override;
    STDMETHODIMP put_StopTime(REFTIME) override { return E_NOTIMPL; }
    STDMETHODIMP get_PrerollTime(REFTIME* time) override;
    STDMETHODIMP put_PrerollTime(REFTIME) override { return E_NOTIMPL; }
    STDMETHODIMP put_Rate(double rate) override { return rate == 1.0 ? S_OK : E_NOTIMPL; }
    STDMETHODIMP get_Rate(double* rate) override;
    STDMETHODIMP CanSeekForward(LONG* canSeek) override;
    STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

    // IMediaSeeking: TIME_FORMAT_MEDIA_TIME only.
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override { return rate == 1.0 ? S_OK : E_NOTIMPL; }
    STDMETHODIMP GetRate(double* rate) override { return get_Rate(rate); }
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

private:
    ~StreamGraph() override = default;

    static const dvsupport::InterfaceRow<StreamGraph> kInterfaces[5];

    const std::shared_ptr<StreamClock> clock_;
};

}  // namespace dvamstream
