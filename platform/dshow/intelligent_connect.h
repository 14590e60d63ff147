// The registry half of IGraphBuilder::Connect: when the output pin cannot connect to the input
// directly, try registered filters that accept one of the output's media types, best merit
// first and never one of MERIT_DO_NOT_USE or less, as an intermediate step. Everything it adds
// goes through the graph's own interface, and whatever does not lead to the input is removed
// again.
#pragma once

#include <dshow.h>

namespace dvdshow {

// Intermediate filters allowed between the two pins.
constexpr int kMaxIntermediateFilters = 2;

// S_OK once `out` reaches `in`; VFW_E_CANNOT_CONNECT when no chain of at most `depth`
// registered filters does, or E_ABORT when the graph's Abort was called meanwhile.
HRESULT ConnectThroughRegisteredFilters(IGraphBuilder* graph, IPin* out, IPin* in, int depth);

}  // namespace dvdshow
