// The filter graph manager of the export in progress. It lives at module level so that the
// teardown walk reaches it from inside its recursion; ExportGraph creates and releases it.
// Hence one export at a time per process.
#pragma once

#include <dshow.h>

extern IGraphBuilder* g_graphManager;
