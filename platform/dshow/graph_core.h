// What the interface parts of one graph manager object share. The graph lock serialises
// building and state changes; it is recursive because intelligent connection adds and removes
// filters through the graph's own interface while it holds the lock. The event queue never
// takes it.
#pragma once

#include "common/com_ptr.h"
#include "platform/dshow/graph_filter_list.h"

#include <dshow.h>

#include <atomic>
#include <mutex>

namespace dvdshow {

struct GraphCore {
    std::recursive_mutex lock;
    GraphFilterList filters;
    std::atomic<int> state{State_Stopped};  // FILTER_STATE, read without the lock
    ComPtr<IReferenceClock> clock;
};

}  // namespace dvdshow
