#include "compile/graph_teardown.h"

#include "common/com_ptr.h"
#include "compile/graph_manager.h"
#include "compile/queried_pin_info.h"

void TearDownDownstream(IBaseFilter* filter) {
    if (!filter || !g_graphManager) return;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put())) || !pins) return;
    pins->Reset();
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, pin.Put(), &fetched) != S_OK) break;
        if (!pin) continue;
        ComPtr<IPin> peer;
        if (FAILED(pin->ConnectedTo(peer.Put())) || !peer) continue;
        QueriedPinInfo peerInfo;
        HRESULT hr = peerInfo.Query(peer.Get());
        // A peer that is an input pin means this pin feeds a filter downstream.
        if (hr == S_OK && peerInfo.Direction() == PINDIR_INPUT && peerInfo.Filter()) {
            TearDownDownstream(peerInfo.Filter());
            g_graphManager->Disconnect(peer.Get());
            g_graphManager->Disconnect(pin.Get());
            hr = g_graphManager->RemoveFilter(peerInfo.Filter());
        }
        if (hr != S_OK) break;
    }
}
