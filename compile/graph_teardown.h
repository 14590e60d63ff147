// Removes from the export's graph (g_graphManager) every filter downstream of `filter`,
// deepest first, disconnecting each link on the way.
#pragma once

#include <dshow.h>

void TearDownDownstream(IBaseFilter* filter);
