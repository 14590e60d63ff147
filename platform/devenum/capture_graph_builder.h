// CLSID_CaptureGraphBuilder: helps build capture graphs around a filter graph it is given
// (SetFiltergraph) or makes itself (GetFiltergraph). Of the building methods only the interface
// search of the filter itself exists; the suite builds no capture stream.
#pragma once

#include <objbase.h>

namespace dvdevenum {

HRESULT CreateCaptureGraphBuilder(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace dvdevenum
