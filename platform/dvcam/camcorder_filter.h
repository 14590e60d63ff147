// The simulated DV camcorder's capture filter: what binding the camera's device moniker gives.
// It learns its device from the moniker's property bag (IPersistPropertyBag::Load) and then
// drives that device's deck: IAMExtDevice describes the camcorder, IAMExtTransport moves the
// tape, IAMTimecodeReader reads its position. It has no pins: no stream is captured here.
// A filter made without a device (CoCreateInstance alone) answers VFW_E_NOT_CONNECTED to every
// deck call.
#pragma once

#include "common/com_ptr.h"
#include "platform/support/system_libraries.h"
#include "platform/devenum/live_objects.h"
#include "platform/dvcam/deck.h"

#include <dshow.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/support/multi_interface_object.h"

namespace dvcam {

class CamcorderFilter final
    : public dvsupport::MultiInterfaceObject<CamcorderFilter, IBaseFilter, IAMExtDevice, IAMExtTransport,
                                      IAMTimecodeReader, IPersistPropertyBag> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD milliSecsTimeout, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;
    // IPersistPropertyBag
    STDMETHODIMP InitNew() override;
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
    // IAMExtDevice (GetCapability is shared with IAMExtTransport)
    STDMETHODIMP GetCapability(LONG capability, LONG* value, double* dblValue) override;
    STDMETHODIMP get_ExternalDeviceID(LPOLESTR* id) override;
    STDMETHODIMP get_ExternalDeviceVersion(LPOLESTR* version) override;
    STDMETHODIMP put_DevicePower(LONG powerMode) override;
    STDMETHODIMP get_DevicePower(LONG* powerMode) override;
    STDMETHODIMP Calibrate(HEVENT event, LONG mode, LONG* status) override;
    STDMETHODIMP put_DevicePort(LONG port) override;
    STDMETHODIMP get_DevicePort(LONG* port) override;
    // IAMExtTransport
    STDMETHODIMP put_MediaState(LONG state) override;
    STDMETHODIMP get_MediaState(LONG* state) override;
    STDMETHODIMP put_LocalControl(LONG state) override;
    STDMETHODIMP get_LocalControl(LONG* state) override;
    STDMETHODIMP GetStatus(LONG item, LONG* value) override;
    STDMETHODIMP GetTransportBasicParameters(LONG param, LONG* value, LPOLESTR* data) override;
    STDMETHODIMP SetTransportBasicParameters(LONG param, LONG value, LPCOLESTR data) override;
    STDMETHODIMP GetTransportVideoParameters(LONG param, LONG* value) override;
    STDMETHODIMP SetTransportVideoParameters(LONG param, LONG value) override;
    STDMETHODIMP GetTransportAudioParameters(LONG param, LONG* value) override;
    STDMETHODIMP SetTransportAudioParameters(LONG param, LONG value) override;
    STDMETHODIMP put_Mode(LONG mode) override;
    STDMETHODIMP get_Mode(LONG* mode) override;
    STDMETHODIMP put_Rate(double rate) override;
    STDMETHODIMP get_Rate(double* rate) override;
    STDMETHODIMP GetChase(LONG* enabled, LONG* offset, HEVENT* event) override;
    STDMETHODIMP SetChase(LONG enable, LONG offset, HEVENT event) override;
    STDMETHODIMP GetBump(LONG* speed, LONG* duration) override;
    STDMETHODIMP SetBump(LONG speed, LONG duration) override;
    STDMETHODIMP get_AntiClogControl(LONG* enabled) override;
    STDMETHODIMP put_AntiClogControl(LONG enable) override;
    STDMETHODIMP GetEditPropertySet(LONG editId, LONG* state) override;
    STDMETHODIMP SetEditPropertySet(LONG* editId, LONG state) override;
    STDMETHODIMP GetEditProperty(LONG editId, LONG param, LONG* value) override;
    STDMETHODIMP SetEditProperty(LONG editId, LONG param, LONG value) override;
    STDMETHODIMP get_EditStart(LONG* value) override;
    STDMETHODIMP put_EditStart(LONG value) override;
    // IAMTimecodeReader
    STDMETHODIMP GetTCRMode(LONG param, LONG* value) override;
    STDMETHODIMP SetTCRMode(LONG param, LONG value) override;
    STDMETHODIMP put_VITCLine(LONG line) override;
    STDMETHODIMP get_VITCLine(LONG* line) override;
    STDMETHODIMP GetTimecode(PTIMECODE_SAMPLE sample) override;

private:
    CamcorderFilter() : MultiInterfaceObject(kInterfaces, &dvsupport::kDvCameraLibrary) {}
    ~CamcorderFilter() override = default;

    // The deck's interfaces are answered only while the device offers deck control.
    template <class Interface>
    static IUnknown* DeckInterface(CamcorderFilter* filter);
    static const dvsupport::InterfaceRow<CamcorderFilter> kInterfaces[7];
    std::shared_ptr<Deck> DeckOf();

    dvdevenum::LiveObject live_;
    std::mutex lock_;  // the fields below; the deck has its own lock
    FILTER_STATE state_ = State_Stopped;
    ComPtr<IReferenceClock> clock_;
    IFilterGraph* graph_ = nullptr;  // not held: the graph holds the filter
    std::u16string name_;
    std::u16string devicePath_;
    bool deckControl_ = true;
    LONG power_ = 0x00001032;  // ED_POWER_ON
    std::shared_ptr<Deck> deck_;
};

}  // namespace dvcam
