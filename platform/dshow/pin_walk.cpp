#include "dshow/pin_walk.h"

#include <algorithm>

namespace dvshow {

std::vector<ComRef<IPin>> PinsOf(IBaseFilter* filter) {
    std::vector<ComRef<IPin>> pins;
    ComRef<IEnumPins> e;
    if (!filter || FAILED(filter->EnumPins(e.Receive())) || !e) return pins;
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (e->Next(1, &pin, &fetched) != S_OK || fetched != 1) {
            if (pin && fetched == 1) pin->Release();
            break;
        }
        if (pin) pins.push_back(ComRef<IPin>::Adopt(pin));
    }
    return pins;
}

ComRef<IPin> ConnectedPeer(IPin* pin) {
    ComRef<IPin> peer;
    if (pin && FAILED(pin->ConnectedTo(peer.Receive()))) peer.Reset();
    return peer;
}

bool DirectionOf(IPin* pin, PIN_DIRECTION* direction) {
    return pin && SUCCEEDED(pin->QueryDirection(direction));
}

ComRef<IBaseFilter> OwnerOf(IPin* pin) {
    PIN_INFO info = {};
    if (!pin || FAILED(pin->QueryPinInfo(&info))) return ComRef<IBaseFilter>();
    return ComRef<IBaseFilter>::Adopt(info.pFilter);
}

std::vector<ComRef<IBaseFilter>> DirectlyDownstream(IBaseFilter* filter) {
    std::vector<ComRef<IBaseFilter>> downstream;
    for (const ComRef<IPin>& pin : PinsOf(filter)) {
        PIN_DIRECTION direction;
        if (!DirectionOf(pin.Get(), &direction) || direction != PINDIR_OUTPUT) continue;
        ComRef<IPin> peer = ConnectedPeer(pin.Get());
        if (!peer) continue;
        ComRef<IBaseFilter> next = OwnerOf(peer.Get());
        if (next) downstream.push_back(std::move(next));
    }
    return downstream;
}

bool ReachesDownstream(IBaseFilter* start, IBaseFilter* target) {
    IUnknown* wanted = CanonicalUnknown(target);
    std::vector<ComRef<IBaseFilter>> pending = {ComRef<IBaseFilter>::Share(start)};
    std::vector<IUnknown*> seen;
    while (!pending.empty()) {
        ComRef<IBaseFilter> filter = std::move(pending.back());
        pending.pop_back();
        IUnknown* identity = CanonicalUnknown(filter.Get());
        if (identity == wanted) return true;
        if (std::find(seen.begin(), seen.end(), identity) != seen.end()) continue;
        seen.push_back(identity);
        for (ComRef<IBaseFilter>& next : DirectlyDownstream(filter.Get()))
            pending.push_back(std::move(next));
    }
    return false;
}

bool IsRenderer(IBaseFilter* filter) {
    ComRef<IAMFilterMiscFlags> flags;
    if (SUCCEEDED(filter->QueryInterface(IID_IAMFilterMiscFlags, flags.ReceiveVoid())) && flags)
        return (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
    bool hasInput = false;
    for (const ComRef<IPin>& pin : PinsOf(filter)) {
        PIN_DIRECTION direction;
        if (!DirectionOf(pin.Get(), &direction)) continue;
        if (direction == PINDIR_OUTPUT) return false;
        hasInput = true;
    }
    return hasInput;
}

bool RendersAStream(IBaseFilter* filter) {
    if (!IsRenderer(filter)) return false;
    for (const ComRef<IPin>& pin : PinsOf(filter)) {
        PIN_DIRECTION direction;
        if (DirectionOf(pin.Get(), &direction) && direction == PINDIR_INPUT && ConnectedPeer(pin.Get()))
            return true;
    }
    return false;
}

}  // namespace dvshow
