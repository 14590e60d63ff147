// Compiled only by the layering checks (tests/platform/CMakeLists.txt): an include of one of
// dshow's headers, which only a target that declares dshow may make.
#include "platform/dshow/filter_graph.h"
