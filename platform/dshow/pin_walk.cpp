#include "platform/dshow/pin_walk.h"

#include <algorithm>

namespace dvdshow {

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> e;
    if (!filter || FAILED(filter->EnumPins(e.Put())) || !e) return pins;
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (e->Next(1, &pin, &fetched) != S_OK || fetched != 1) {
            if (pin && fetched == 1) pin->Release();
            break;
        }
        if (pin) pins.push_back(ComPtr<IPin>::Adopt(pin));
    }
    return pins;
}

ComPtr<IPin> ConnectedPeer(IPin* pin) {
    ComPtr<IPin> peer;
    if (pin && FAILED(pin->ConnectedTo(peer.Put()))) peer.Reset();
    return peer;
}

bool DirectionOf(IPin* pin, PIN_DIRECTION* direction) {
    return pin && SUCCEEDED(pin->QueryDirection(direction));
}

ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
    PIN_INFO info = {};
    if (!pin || FAILED(pin->QueryPinInfo(&info))) return ComPtr<IBaseFilter>();
    return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

std::vector<ComPtr<IBaseFilter>> DirectlyDownstream(IBaseFilter* filter) {
    std::vector<ComPtr<IBaseFilter>> downstream;
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        PIN_DIRECTION direction;
        if (!DirectionOf(pin.Get(), &direction) || direction != PINDIR_OUTPUT) continue;
        ComPtr<IPin> peer = ConnectedPeer(pin.Get());
        if (!peer) continue;
        ComPtr<IBaseFilter> next = OwnerOf(peer.Get());
        if (next) downstream.push_back(std::move(next));
    }
    return downstream;
}

bool ReachesDownstream(IBaseFilter* start, IBaseFilter* target) {
    IUnknown* wanted = CanonicalUnknown(target);
    std::vector<ComPtr<IBaseFilter>> pending = {ComPtr<IBaseFilter>::Share(start)};
    std::vector<IUnknown*> seen;
    while (!pending.empty()) {
        ComPtr<IBaseFilter> filter = std::move(pending.back());
        pending.pop_back();
        IUnknown* identity = CanonicalUnknown(filter.Get());
        if (identity == wanted) return true;
        if (std::find(seen.begin(), seen.end(), identity) != seen.end()) continue;
        seen.push_back(identity);
        for (ComPtr<IBaseFilter>& next : DirectlyDownstream(filter.Get()))
            pending.push_back(std::move(next));
    }
    return false;
}

bool IsRenderer(IBaseFilter* filter) {
    ComPtr<IAMFilterMiscFlags> flags;
    if (SUCCEEDED(filter->QueryInterface(IID_IAMFilterMiscFlags, flags.PutVoid())) && flags)
        return (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
    bool hasInput = false;
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        PIN_DIRECTION direction;
        if (!DirectionOf(pin.Get(), &direction)) continue;
        if (direction == PINDIR_OUTPUT) return false;
        hasInput = true;
    }
    return hasInput;
}

bool RendersAStream(IBaseFilter* filter) {
    if (!IsRenderer(filter)) return false;
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        PIN_DIRECTION direction;
        if (DirectionOf(pin.Get(), &direction) && direction == PINDIR_INPUT && ConnectedPeer(pin.Get()))
            return true;
    }
    return false;
}

}  // namespace dvdshow
