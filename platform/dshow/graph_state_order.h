// The order in which the graph manager hands a state change to its filters: renderers first,
// then upstream filter by filter, so that no filter delivers to one that is not yet ready.
// Unconnected filters have nothing downstream and go with the renderers.
#pragma once

#include "common/com_ptr.h"

#include <dshow.h>

#include <vector>

namespace dvdshow {

// Every filter of `filters` once, each after all the filters it feeds. A cycle (which pins
// should refuse to build) cannot loop: a filter met again is left where it first went.
std::vector<ComPtr<IBaseFilter>> DownstreamFirstOrder(const std::vector<ComPtr<IBaseFilter>>& filters);

}  // namespace dvdshow
