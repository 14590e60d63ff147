// Walking a filter's pins and connections through IBaseFilter / IPin alone, as the graph
// manager must: it knows filters only by their interfaces.
#pragma once

#include "common/com_ptr.h"

#include <dshow.h>

#include <vector>

namespace dvdshow {

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter);
// The pin's peer, or none when it is not connected.
ComPtr<IPin> ConnectedPeer(IPin* pin);
// False when the pin cannot say.
bool DirectionOf(IPin* pin, PIN_DIRECTION* direction);
ComPtr<IBaseFilter> OwnerOf(IPin* pin);

// The filters fed directly by the filter's connected output pins.
std::vector<ComPtr<IBaseFilter>> DirectlyDownstream(IBaseFilter* filter);
// True when `target` is `start` or lies downstream of it.
bool ReachesDownstream(IBaseFilter* start, IBaseFilter* target);

// A renderer answers IAMFilterMiscFlags with AM_FILTER_MISC_FLAGS_IS_RENDERER; a filter
// without that interface counts as one when it has input pins and no output pin.
bool IsRenderer(IBaseFilter* filter);

// A renderer with a connected input: one stream of the graph ends there, so its EC_COMPLETE
// counts towards the graph's own.
bool RendersAStream(IBaseFilter* filter);

}  // namespace dvdshow
