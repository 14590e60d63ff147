// The DirectShow run time's classes, present in every process without registration as the
// system's classes are on Windows.
#include "dshow/filter_graph.h"
#include "dshow/filter_mapper.h"
#include "dshow/memory_allocator.h"

#include <dv_com_builtin.h>

namespace {

const DvBuiltinClass kFilterGraph(CLSID_FilterGraph, "Filter Graph", &dvshow::FilterGraph::Create);
const DvBuiltinClass kMemoryAllocator(CLSID_MemoryAllocator, "Memory Allocator",
                                      &dvshow::MemoryAllocator::Create);
const DvBuiltinClass kFilterMapper2(CLSID_FilterMapper2, "Filter Mapper2",
                                    &dvshow::FilterMapper::Create);
const DvBuiltinClass kFilterMapper(CLSID_FilterMapper, "Filter Mapper",
                                   &dvshow::FilterMapper::Create);

}  // namespace
