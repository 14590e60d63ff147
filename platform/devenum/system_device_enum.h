// CLSID_SystemDeviceEnum: lists the devices of a category as monikers. The video input
// category lists the capture devices (device_list.h); other categories their registered
// filters.
#pragma once

#include <objbase.h>

namespace dvdevenum {

HRESULT CreateSystemDeviceEnum(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace dvdevenum
