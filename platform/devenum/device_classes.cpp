// The device classes, present in every process without registration as the system's own are.
#include "devenum/capture_graph_builder.h"
#include "devenum/system_device_enum.h"
#include "dvcam/camcorder_filter.h"

#include <dshow.h>
#include <dv_com_builtin.h>
#include <dv_devices.h>

EXTERN_C const CLSID CLSID_DvSimulatedCamcorder = {
    0x90A6C857, 0x5FB3, 0x4C3E, {0xB6, 0x0A, 0x9A, 0x09, 0xA3, 0x7B, 0x1B, 0xA6}};

namespace {

const DvBuiltinClass kSystemDeviceEnum(CLSID_SystemDeviceEnum, "System Device Enumerator",
                                       &dvdev::CreateSystemDeviceEnum);
const DvBuiltinClass kCaptureGraphBuilder(CLSID_CaptureGraphBuilder, "Capture Graph Builder",
                                          &dvdev::CreateCaptureGraphBuilder);
const DvBuiltinClass kSimulatedCamcorder(CLSID_DvSimulatedCamcorder, "Microsoft DV Camera and VCR",
                                         &dvcam::CamcorderFilter::Create);

}  // namespace
