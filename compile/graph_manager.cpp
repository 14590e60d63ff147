#include "compile/graph_manager.h"

IGraphBuilder* g_graphManager = nullptr;
