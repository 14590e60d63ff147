// Seeking and positioning on the graph (IMediaSeeking, and IMediaPosition on top of it in
// seconds). The graph has no position of its own: it passes each request to the filters that
// answer IMediaSeeking, renderers first as they pass requests upstream. A query takes the
// first filter's answer; a change goes to every such filter.
#pragma once

#include "platform/dshow/graph_core.h"

#include <dshow.h>

#include "platform/support/no_automation.h"
#include "platform/support/multi_interface_object.h"

#include <functional>

namespace dvdshow {

class GraphSeeking final : public dvsupport::ObjectPart<IMediaSeeking, dvsupport::NoAutomation<IMediaPosition>> {
public:
    GraphSeeking(IUnknown* outer, GraphCore& core);
    GraphSeeking(const GraphSeeking&) = delete;
    GraphSeeking& operator=(const GraphSeeking&) = delete;

    // IMediaSeeking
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
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;
    // IMediaPosition, in seconds of media time
    STDMETHODIMP get_Duration(REFTIME* length) override;
    STDMETHODIMP put_CurrentPosition(REFTIME time) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
    STDMETHODIMP get_StopTime(REFTIME* time) override;
    STDMETHODIMP put_StopTime(REFTIME time) override;
    STDMETHODIMP get_PrerollTime(REFTIME* time) override;
    STDMETHODIMP put_PrerollTime(REFTIME time) override;
    STDMETHODIMP put_Rate(double rate) override;
    STDMETHODIMP get_Rate(double* rate) override;
    STDMETHODIMP CanSeekForward(LONG* canSeek) override;
    STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

private:
    using SeekingCall = std::function<HRESULT(IMediaSeeking*)>;
    // The filters' IMediaSeeking, renderers first.
    std::vector<ComPtr<IMediaSeeking>> SeekingFilters() const;
    // The first filter's success, else the first failure; E_NOTIMPL when none can seek.
    HRESULT AskFirst(const SeekingCall& call) const;
    // Every filter; S_OK when one of them took it, else the first failure.
    HRESULT TellAll(const SeekingCall& call) const;
    HRESULT ReadSeconds(HRESULT (IMediaSeeking::*read)(LONGLONG*), REFTIME* seconds);

    GraphCore& core_;
};

}  // namespace dvdshow
